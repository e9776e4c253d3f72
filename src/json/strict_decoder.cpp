#include "json/strict_decoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <optional>
#include <string>

namespace quillora::json::strict {

QJsonValue kindOf(const WireElement &value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::ARRAY:
        return QJsonArray();
    case element_type::OBJECT:
        return QJsonObject();
    case element_type::STRING:
        return QString();
    case element_type::BOOL:
        return false;
    case element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    default:
        return 0;
    }
}

namespace {

// A lone surrogate escape ("\ud83d" without its other half) is no Unicode scalar and simdjson
// refuses it, yet peers send them: a relay may split one emoji's pair across two stream events.
// Such a document is parsed again with each lone unit carried as a code point of the last
// private-use block (U+10F800 + unit - U+D800), and text() gives the unit back, so the halves
// join again in the text they are appended to.
constexpr char32_t kCarrierBase = 0x10F800;
thread_local bool t_carriesSurrogates = false;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the "\uXXXX" escape at `at`, or -1.
int escapedUnit(QByteArrayView bytes, qsizetype at)
{
    if (at + 6 > bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(bytes[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendEscape(std::string &out, unsigned unit)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 0xF];
}

void appendEscapedPair(std::string &out, char32_t codePoint)
{
    const char32_t offset = codePoint - 0x10000;
    appendEscape(out, unsigned(0xD800 + (offset >> 10)));
    appendEscape(out, unsigned(0xDC00 + (offset & 0x3FF)));
}

// The document with its lone surrogate escapes carried as code points; nullopt when it has none,
// or when it holds a character of the carrier block itself, which could not be told apart.
std::optional<std::string> carryLoneSurrogates(QByteArrayView bytes)
{
    std::string out;
    bool carried = false;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\xF4' && i + 2 < bytes.size() && bytes[i + 1] == '\x8F'
            && (uchar(bytes[i + 2]) & 0xE0) == 0xA0)
            return std::nullopt; // U+10F800..U+10FFFF written as UTF-8
        if (c != '\\')
            continue;
        const int unit = escapedUnit(bytes, i);
        if (unit < 0) {
            ++i; // an escape of another kind: its second byte is no backslash of its own
            continue;
        }
        if (unit >= 0xD800 && unit < 0xDC00) {
            const int next = escapedUnit(bytes, i + 6);
            if (next >= 0xDC00 && next < 0xE000) {
                if (unit >= 0xDBFE)
                    return std::nullopt; // U+10F800..U+10FFFF written as a pair
                i += 11;
                continue;
            }
        } else if (unit < 0xDC00 || unit >= 0xE000) {
            i += 5;
            continue;
        }
        out.append(bytes.data() + copied, std::size_t(i - copied));
        appendEscapedPair(out, kCarrierBase + char32_t(unit - 0xD800));
        carried = true;
        i += 5;
        copied = i + 1;
    }
    if (!carried)
        return std::nullopt;
    out.append(bytes.data() + copied, std::size_t(bytes.size() - copied));
    return out;
}

// Gives carried units back; the text holds carriers only after such a parse.
QString uncarried(QString text)
{
    qsizetype at = text.indexOf(QChar(0xDBFE));
    const qsizetype other = text.indexOf(QChar(0xDBFF));
    if (at < 0 || (other >= 0 && other < at))
        at = other;
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).first(at));
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c.unicode() == 0xDBFE || c.unicode() == 0xDBFF) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            out.append(QChar(char16_t(0xD800 + (codePoint - kCarrierBase))));
            ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QJsonValue uncarried(const QJsonValue &value)
{
    if (value.isString())
        return uncarried(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue item : value.toArray())
            array.append(uncarried(item));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object.insert(uncarried(it.key()), uncarried(it.value()));
        return object;
    }
    return value;
}

} // namespace

QString text(std::string_view utf8)
{
    return text(utf8, t_carriesSurrogates);
}

QString text(std::string_view utf8, bool carriesSurrogates)
{
    QString out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (carriesSurrogates)
        return uncarried(std::move(out));
    return out;
}

QJsonValue toJsonValue(const WireElement &value)
{
    // Rare (kept sub-objects such as the relay's user record): the text goes through Qt's parser.
    const std::string json = simdjson::to_string(value);
    const QByteArray wrapped = "[" + QByteArray::fromStdString(json) + "]";
    const QJsonValue out = QJsonDocument::fromJson(wrapped).array().at(0);
    return t_carriesSurrogates ? uncarried(out) : out;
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
        return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
            .addMSecs(qint64(std::llround(number * 1000.0)));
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

Parsed parseWith(simdjson::dom::parser &parser, std::string &padded, QByteArrayView bytes)
{
    const auto parsePadded = [&](QByteArrayView from, WireElement &element) {
        padded.assign(from.data(), std::size_t(from.size()));
        padded.resize(std::size_t(from.size()) + simdjson::SIMDJSON_PADDING);
        return parser.parse(padded.data(), std::size_t(from.size()), false).get(element);
    };
    Parsed parsed;
    simdjson::error_code error = parsePadded(bytes, parsed.root);
    if (error == simdjson::STRING_ERROR) {
        if (const std::optional<std::string> carried = carryLoneSurrogates(bytes)) {
            error = parsePadded(
                QByteArrayView(carried->data(), qsizetype(carried->size())), parsed.root);
            parsed.carriesSurrogates = error == simdjson::SUCCESS;
        }
    }
    if (error != simdjson::SUCCESS)
        throw DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON."),
            QString::fromLatin1(simdjson::error_message(error)));
    return parsed;
}

WireElement parse(QByteArrayView bytes)
{
    t_carriesSurrogates = false;
    const Parsed parsed = parseWith(parser(), paddedCopy(), bytes);
    t_carriesSurrogates = parsed.carriesSurrogates;
    return parsed.root;
}

} // namespace quillora::json::strict
