#include "json/strict_decoder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

namespace quillora::json::strict {

QJsonValue kindOf(const WireElement &value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::ARRAY: return QJsonArray();
    case element_type::OBJECT: return QJsonObject();
    case element_type::STRING: return QString();
    case element_type::BOOL: return false;
    case element_type::NULL_VALUE: return QJsonValue(QJsonValue::Null);
    default: return 0;
    }
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QJsonValue toJsonValue(const WireElement &value)
{
    // Rare (kept sub-objects such as the relay's user record): the text goes through Qt's parser.
    const std::string json = simdjson::to_string(value);
    const QByteArray wrapped = "[" + QByteArray::fromStdString(json) + "]";
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

void mismatch(const QString &type, const WireElement &found)
{
    throw DecodingError::typeMismatch(type, {}, kindOf(found));
}

void corrupted(const QString &description)
{
    throw DecodingError::dataCorrupted({}, description);
}

QDateTime dateFrom(double number, DateFormat format)
{
    switch (format) {
    case DateFormat::MillisecondsSince1970:
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(number)), Qt::UTC);
    case DateFormat::ReferenceSeconds:
        return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(std::llround(number * 1000.0)));
    default:
        // The peers this reader serves count seconds from 1970.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(number * 1000.0)), Qt::UTC);
    }
}

simdjson::dom::parser &parser()
{
    thread_local simdjson::dom::parser instance;
    return instance;
}

namespace {

// simdjson reads a little past the end; the copy carries the padding it needs.
std::string &paddedCopy()
{
    thread_local std::string padded;
    return padded;
}

} // namespace

void releaseLargeBuffers()
{
    if (parser().capacity() <= kKeptCapacity)
        return;
    parser() = simdjson::dom::parser();
    std::string().swap(paddedCopy());
}

WireElement parse(QByteArrayView bytes)
{
    std::string &padded = paddedCopy();
    padded.assign(bytes.data(), std::size_t(bytes.size()));
    padded.resize(std::size_t(bytes.size()) + simdjson::SIMDJSON_PADDING);
    WireElement element;
    const simdjson::error_code error = parser().parse(padded.data(), std::size_t(bytes.size()), false).get(element);
    if (error != simdjson::SUCCESS)
        throw DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON."),
                                           QString::fromLatin1(simdjson::error_message(error)));
    return element;
}

} // namespace quillora::json::strict
