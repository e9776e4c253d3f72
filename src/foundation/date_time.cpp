/*
 * Formats, parses, compares and shifts dates, working on the local calendar and clock. Text is
 * produced in the C locale, so digits and names do not follow the user's language; only the unit
 * words and the before or after suffix are translated. Relative and duration texts both rest on
 * splitSpan(), whose six parts are indexed in the same order as the names in unitText(). The
 * adding() family moves by calendar units, while the week, day, hour, minute and second helpers
 * add a fixed number of seconds.
 */
#include "foundation/date_time.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace quillora::dates {

namespace {

// The text carries no zone, so it names the same instant only when written and read under the same
// local zone.
const auto kStoredPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime local(const QDateTime &date)
{
    return date.toLocalTime();
}

// The unit is an index from 0 (years) to 5 (seconds), matching the array from splitSpan().
QString unitText(int count, int unit)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("dates", "年"),
        QT_TRANSLATE_NOOP("dates", "个月"),
        QT_TRANSLATE_NOOP("dates", "天"),
        QT_TRANSLATE_NOOP("dates", "小时"),
        QT_TRANSLATE_NOOP("dates", "分钟"),
        QT_TRANSLATE_NOOP("dates", "秒"),
    };
    return QString::number(count) + QCoreApplication::translate("dates", names[unit]);
}

// Whole years, months, days, hours, minutes and seconds from `from` to `to` (from <= to),
// counted on the local calendar.
std::array<qint64, 6> splitSpan(const QDateTime &from, const QDateTime &to)
{
    std::array<qint64, 6> parts {};
    QDateTime cursor = local(from);
    const QDateTime end = local(to);
    // The difference of the month numbers may be one too many, and the next step corrects that.
    // From 31 January to 1 March, at the same hour in a common year, it is 2; two months would
    // reach 31 March, so 1 remains. The cursor moves to 28 February, leaving one day.
    qint64 months = (end.date().year() - cursor.date().year()) * 12
        + (end.date().month() - cursor.date().month());
    if (months > 0 && cursor.addMonths(int(months)) > end)
        --months;
    if (months > 0) {
        parts[0] = months / 12;
        parts[1] = months % 12;
        cursor = cursor.addMonths(int(months));
    }
    // daysTo() counts date changes, not full days: from 23:00 to 01:00 the next morning it gives
    // 1, which overshoots the end and drops to 0, leaving two hours.
    qint64 days = cursor.daysTo(end);
    if (days > 0 && cursor.addDays(days) > end)
        --days;
    if (days > 0) {
        parts[2] = days;
        cursor = cursor.addDays(days);
    }
    qint64 rest = cursor.secsTo(end);
    parts[3] = rest / 3600;
    rest %= 3600;
    parts[4] = rest / 60;
    parts[5] = rest % 60;
    return parts;
}

} // namespace

QString dateTimeString(const QDateTime &date)
{
    return QLocale::c().toString(local(date), kStoredPattern);
}

QDateTime fromDateTimeString(const QString &text)
{
    QDateTime parsed = QLocale::c().toDateTime(text, kStoredPattern);
    if (!parsed.isValid())
        return {};
    // The digits are taken as local wall-clock time, the counterpart of dateTimeString().
    parsed.setTimeSpec(Qt::LocalTime);
    return parsed;
}

QString localTimeString(const QDateTime &date, const QString &pattern)
{
    return QLocale::c().toString(local(date), pattern);
}

QString shortRelativeString(const QDateTime &date, const QDateTime &now)
{
    // Both days are taken in the local zone, so "today" changes at local midnight.
    const QDate d = local(date).date();
    const QDate n = local(now).date();
    if (d == n)
        return localTimeString(date, QStringLiteral("HH:mm"));
    if (d.year() == n.year())
        return localTimeString(date, QStringLiteral("MM-dd HH:mm"));
    return localTimeString(date, QStringLiteral("yyyy-MM-dd HH:mm"));
}

std::pair<QString, bool> relativeText(const QDateTime &date, const QDateTime &now)
{
    const bool past = now > date;
    const auto parts = past ? splitSpan(date, now) : splitSpan(now, date);
    // Stands when all parts are zero, that is for moments less than a second apart. Otherwise the
    // first non-zero part alone is shown, so 90 minutes reads as one hour.
    QString duration = unitText(0, 5);
    for (int i = 0; i < 6; ++i) {
        if (parts[i] != 0) {
            duration = unitText(int(parts[i]), i);
            break;
        }
    }
    const QString suffix = past ? QCoreApplication::translate("dates", "前")
                                : QCoreApplication::translate("dates", "后");
    return {duration + QLatin1Char(' ') + suffix, past};
}

std::optional<QString> durationText(double seconds, const QDateTime &from)
{
    // NaN, infinities and huge values are refused first, because converting them to an integer
    // would be undefined or overflow the date arithmetic.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e15)
        return std::nullopt;
    const qint64 whole = qint64(std::trunc(std::abs(seconds)));
    // The start date matters, since months differ in length: 30 days from 1 April make one month,
    // but from 1 January they stay 30 days.
    const auto parts = splitSpan(from, from.addSecs(whole));
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (parts[i] != 0)
            text += unitText(int(parts[i]), i);
    }
    if (text.isEmpty())
        text = unitText(0, 5);
    return seconds < 0 ? QLatin1Char('-') + text : text;
}

QDateTime shiftedByZoneOffset(const QDateTime &date)
{
    // Gives a different instant, whose UTC clock reads what the local clock showed: at UTC+8,
    // 12:00 UTC becomes 20:00 UTC.
    return date.addSecs(local(date).offsetFromUtc());
}

QDateTime truncatedToSecond(const QDateTime &date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // Rounds down before 1970 too, where % gives a negative remainder: for -1500 the adjusted
    // remainder is 500, so the result is -2000, not -1000.
    const qint64 floored = ms - ((ms % 1000) + 1000) % 1000;
    return QDateTime::fromMSecsSinceEpoch(
        floored, date.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

QDateTime nowTruncatedToSecond()
{
    return truncatedToSecond(QDateTime::currentDateTime());
}

int component(const QDateTime &date, Component c)
{
    const QDateTime l = local(date);
    const QDate d = l.date();
    switch (c) {
    case Component::era:
        // Qt numbers years before the common era negatively, which gives era 0.
        return d.year() > 0 ? 1 : 0;
    case Component::year:
        return d.year();
    case Component::month:
        return d.month();
    case Component::day:
        return d.day();
    case Component::hour:
        return l.time().hour();
    case Component::minute:
        return l.time().minute();
    case Component::second:
        return l.time().second();
    case Component::weekday:
        // Qt counts Monday as 1 and Sunday as 7, so Sunday becomes 1 and Saturday 7.
        return d.dayOfWeek() % 7 + 1; // 1 is Sunday
    case Component::weekdayOrdinal:
        // Which occurrence of its weekday in the month this is: the 7th gives 1, the 8th gives 2.
        return (d.day() - 1) / 7 + 1;
    case Component::quarter:
        return (d.month() - 1) / 3 + 1;
    case Component::weekOfMonth: {
        // Weeks start on Monday; the week holding the 1st is week 1.
        const int firstOffset = QDate(d.year(), d.month(), 1).dayOfWeek() - 1;
        // When the 1st is a Wednesday the offset is 2: Sunday the 5th gives 6 / 7 + 1 = 1, and
        // Monday the 6th gives 7 / 7 + 1 = 2.
        return (d.day() + firstOffset - 1) / 7 + 1;
    }
    case Component::weekOfYear:
        return d.weekNumber();
    case Component::yearForWeekOfYear: {
        // The ISO week's year can differ from the calendar year: a 1 January on a Friday belongs
        // to the last week of the year before.
        int year = 0;
        d.weekNumber(&year);
        return year;
    }
    case Component::nanosecond:
        return l.time().msec() * 1'000'000;
    }
    return 0;
}

bool isSame(const QDateTime &date, Component c, const QDateTime &other)
{
    // Compares this component alone, without the larger ones: two dates in March of different
    // years have the same month.
    return component(date, c) == component(other, c);
}

bool isInCurrent(const QDateTime &date, Component c, const QDateTime &now)
{
    return isSame(date, c, now);
}

QDateTime adding(const QDateTime &date, qint64 years, qint64 months, qint64 days, qint64 weeks,
    qint64 hours, qint64 minutes, qint64 seconds, qint64 nanoseconds)
{
    // A step whose result is invalid is skipped, and the later steps continue from the last valid
    // date.
    auto step = [](const QDateTime &from, const QDateTime &to) { return to.isValid() ? to : from; };
    QDateTime d = date;
    // Larger units go first, and the order changes results: 30 January plus one month and one day
    // goes through 28 February to 1 March in a common year, while adding the day first would end
    // on 28 February.
    d = step(d, d.addYears(int(std::clamp<qint64>(years, INT_MIN, INT_MAX))));
    d = step(d, d.addMonths(int(std::clamp<qint64>(months, INT_MIN, INT_MAX))));
    d = step(d, d.addDays(weeks * 7));
    d = step(d, d.addDays(days));
    d = step(d, d.addSecs(hours * 3600));
    d = step(d, d.addSecs(minutes * 60));
    d = step(d, d.addSecs(seconds));
    // QDateTime holds milliseconds, so the remainder is dropped: 1,999,999 ns adds 1 ms.
    d = step(d, d.addMSecs(nanoseconds / 1'000'000));
    return d;
}

QDateTime addingYears(const QDateTime &date, qint64 count)
{
    return adding(date, count, 0, 0, 0, 0, 0, 0, 0);
}

QDateTime addingMonths(const QDateTime &date, qint64 count)
{
    return adding(date, 0, count, 0, 0, 0, 0, 0, 0);
}

QDateTime addingNanoseconds(const QDateTime &date, qint64 count)
{
    return adding(date, 0, 0, 0, 0, 0, 0, 0, count);
}

QDateTime addingWeeks(const QDateTime &date, qint64 count)
{
    // Counts elapsed seconds, unlike the weeks of adding(): across a daylight-saving change the
    // local clock time shifts.
    return date.addSecs(count * 604800);
}

QDateTime addingDays(const QDateTime &date, qint64 count)
{
    // A day here is exactly 24 hours, so the local hour can also move across such a change.
    return date.addSecs(count * 86400);
}

QDateTime addingHours(const QDateTime &date, qint64 count)
{
    return date.addSecs(count * 3600);
}

QDateTime addingMinutes(const QDateTime &date, qint64 count)
{
    return date.addSecs(count * 60);
}

QDateTime addingSeconds(const QDateTime &date, qint64 count)
{
    return date.addSecs(count);
}

} // namespace quillora::dates
