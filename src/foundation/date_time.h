#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

// Date helpers. Formatting and parsing use one fixed locale (QLocale::c(), Western digits,
// Gregorian calendar) and say which time zone rule they mean; the user's locale never changes how a
// stored date is read back. `now` arguments default to the current time and exist for tests.
namespace quillora::dates {

enum class Component {
    era,
    year,
    month,
    day,
    hour,
    minute,
    second,
    weekday,
    weekdayOrdinal,
    quarter,
    weekOfMonth,
    weekOfYear,
    yearForWeekOfYear,
    nanosecond
};

// "yyyy-MM-dd HH:mm:ss" in local time.
QString dateTimeString(const QDateTime &date);
// The inverse of dateTimeString(); an invalid QDateTime when the text does not match.
QDateTime fromDateTimeString(const QString &text);
// A pattern of QDateTime::toString in local time.
QString localTimeString(const QDateTime &date, const QString &pattern);
// "HH:mm" today, "MM-dd HH:mm" this year, "yyyy-MM-dd HH:mm" otherwise; whole dates are
// compared, so the same day number of another month is not "today".
QString shortRelativeString(
    const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
// The largest whole unit between the date and now with the suffix "前" (past, true) or "后".
std::pair<QString, bool> relativeText(
    const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
// Every non-zero unit of the interval, largest first; nothing for an interval that is not finite.
std::optional<QString> durationText(
    double seconds, const QDateTime &from = QDateTime::currentDateTime());
// Moved by the local zone's offset, so the UTC reading shows the local wall clock.
QDateTime shiftedByZoneOffset(const QDateTime &date);
QDateTime truncatedToSecond(const QDateTime &date);
QDateTime nowTruncatedToSecond();

int component(const QDateTime &date, Component c);
bool isSame(const QDateTime &date, Component c, const QDateTime &other);
bool isInCurrent(
    const QDateTime &date, Component c, const QDateTime &now = QDateTime::currentDateTime());

// Calendar steps in the order years, months, weeks, days, hours, minutes, seconds, nanoseconds.
QDateTime adding(const QDateTime &date, qint64 years, qint64 months, qint64 days, qint64 weeks,
    qint64 hours, qint64 minutes, qint64 seconds, qint64 nanoseconds);
// Years, months and nanoseconds go through the calendar; the others are fixed lengths of time,
// so a day added across a daylight-saving change is exactly 86400 seconds.
QDateTime addingYears(const QDateTime &date, qint64 count);
QDateTime addingMonths(const QDateTime &date, qint64 count);
QDateTime addingWeeks(const QDateTime &date, qint64 count);
QDateTime addingDays(const QDateTime &date, qint64 count);
QDateTime addingHours(const QDateTime &date, qint64 count);
QDateTime addingMinutes(const QDateTime &date, qint64 count);
QDateTime addingSeconds(const QDateTime &date, qint64 count);
QDateTime addingNanoseconds(const QDateTime &date, qint64 count);

} // namespace quillora::dates
