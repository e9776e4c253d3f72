/*
 * Converts between JSON texts and UTC dates in one of four fixed forms. The shape given at
 * construction picks both the pattern that fromJson matches and the format that toJson writes, so
 * the two must change together.
 */
#include "server/date_transforms.h"

#include <QRegularExpression>

namespace quillora {

namespace {

// The shape is used directly as an array index, so a new one needs its pattern at the same
// position.
const QRegularExpression &pattern(int shape)
{
    // Shapes in the order of DateTransform::Shape. Parsed by hand rather than through the
    // local time zone, so a wall time inside a daylight-saving gap still reads.
    static const QRegularExpression patterns[] = {
        QRegularExpression(
            QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})Z$)")),
        QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$)")),
        QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})z$)")),
        QRegularExpression(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$)")),
    };
    return patterns[shape];
}

} // namespace

std::optional<QDateTime> DateTransform::fromJson(const QJsonValue &value) const
{
    if (!value.isString())
        return std::nullopt;
    const QRegularExpressionMatch m = pattern(int(m_shape)).match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Only the milliseconds pattern has a seventh group.
    const int millis = m_shape == Shape::MillisZ ? m.captured(7).toInt() : 0;
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    // The patterns check digits, not ranges: "2023-02-30 10:00:00" matches, but is no valid date
    // and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QJsonValue DateTransform::toJson(const std::optional<QDateTime> &date) const
{
    // Undefined is not null: inserting it into a QJsonObject leaves the key out.
    if (!date || !date->isValid())
        return QJsonValue::Undefined;
    // A date of 08:00 at UTC+8 is written as 00:00.
    const QDateTime utc = date->toUTC();
    switch (m_shape) {
    case Shape::MillisZ:
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    case Shape::Plain:
        return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Shape::SecondsLowerZ:
        // The quotes matter: a bare z would be replaced by milliseconds.
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'z'"));
    case Shape::SecondsZ:
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    }
    return QJsonValue::Undefined;
}

} // namespace quillora
