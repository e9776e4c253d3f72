/*
 * Checks the functions in quillora::dates that format, parse, compare, truncate and step times.
 * Where a result depends on the present moment, the tests mostly pass it in as an argument, so the
 * rows give the same result on any day. Local times are built from text by at(), which ties the
 * results to the zone of the process; initTestCase confirms that zone's summer offset first. Steps
 * come in two kinds that must not be mixed up: adding() moves along the calendar and keeps the
 * wall clock, while addingDays() and its shorter relatives move by a fixed number of seconds.
 */
#include "foundation/date_time.h"

#include <QLocale>
#include <QTest>

using namespace quillora;
using namespace quillora::dates;

// Runs with TZ=Europe/Berlin, so daylight-saving changes are known: 2024-03-31 02:00 and
// 2024-10-27 03:00 local time.
class TstDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void storedFormatIgnoresUserLocale();
    void shortRelative_data();
    void shortRelative();
    void relative_data();
    void relative();
    void duration_data();
    void duration();
    void truncation();
    void components_data();
    void components();
    void calendarSteps_data();
    void calendarSteps();
    void fixedLengthSteps();
    void zoneShift();

private:
    // Text without a zone suffix is read as local time, and the milliseconds may be left out. Text
    // that does not parse gives an invalid QDateTime.
    static QDateTime at(const char *text)
    {
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    }
};

void TstDateTime::initTestCase()
{
    // Two hours ahead of UTC is Berlin's summer offset. When initTestCase fails, QTest skips the
    // other test functions, so a wrong zone shows up here and not as a row of odd failures.
    QVERIFY(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc() == 7200);
}

void TstDateTime::storedFormatIgnoresUserLocale()
{
    // An Arabic user locale must not turn digits or the calendar into something unreadable.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    QCOMPARE(dateTimeString(when), QStringLiteral("2024-05-06 07:08:09"));
    QCOMPARE(fromDateTimeString(dateTimeString(when)), when);
    QCOMPARE(localTimeString(when, QStringLiteral("MM-dd HH:mm")), QStringLiteral("05-06 07:08"));
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
    // Slashes and missing seconds are refused with an invalid date; the parser does not try other
    // formats.
    QVERIFY(!fromDateTimeString(QStringLiteral("2024/05/06 07:08")).isValid());
    QCOMPARE(fromDateTimeString(QStringLiteral("2024-05-06 07:08:09")).timeSpec(), Qt::LocalTime);
}

void TstDateTime::shortRelative_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    QTest::newRow("earlier today")
        << at("2024-06-15T08:05:00") << at("2024-06-15T20:00:00") << "08:05";
    // The two times are two minutes apart but fall on different dates. The calendar date decides
    // whether the day is shown, not the time elapsed.
    QTest::newRow("yesterday this year")
        << at("2024-06-14T23:59:00") << at("2024-06-15T00:01:00") << "06-14 23:59";
    // Eleven hours apart, yet the year is shown because it differs from the current one.
    QTest::newRow("new year's eve read on new year's day")
        << at("2023-12-31T22:00:00") << at("2024-01-01T09:00:00") << "2023-12-31 22:00";
    QTest::newRow("same day number a month ago is not today")
        << at("2024-05-15T10:00:00") << at("2024-06-15T10:00:00") << "05-15 10:00";
    QTest::newRow("same day and month a year ago")
        << at("2023-06-15T10:00:00") << at("2024-06-15T10:00:00") << "2023-06-15 10:00";
}

void TstDateTime::shortRelative()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(shortRelativeString(date, now), expected);
}

void TstDateTime::relative_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("past");
    const QDateTime now = at("2024-06-15T12:00:00");
    QTest::newRow("three hours ago") << now.addSecs(-3 * 3600) << now << "3小时 前" << true;
    QTest::newRow("two days ahead") << now.addDays(2) << now << "2天 后" << false;
    // The distance is 104400 seconds, one day and five hours. The largest unit is kept and the
    // five hours are dropped.
    QTest::newRow("one unit only") << now.addSecs(-(86400 + 5 * 3600)) << now << "1天 前" << true;
    // A distance of zero is worded like the future, and the flag agrees with the text.
    QTest::newRow("now is not the past") << now << now << "0秒 后" << false;
    // Counted along the calendar from 31 January, one month reaches 29 February and two would
    // reach 31 March, past 1 March. One whole month has gone by.
    QTest::newRow("months across a short month")
        << at("2024-01-31T12:00:00") << at("2024-03-01T12:00:00") << "1个月 前" << true;
    QTest::newRow("years") << at("2021-06-15T12:00:00") << now << "3年 前" << true;
    // One second short of a day gives 23 hours, so units are cut off and not rounded up.
    QTest::newRow("just under a day") << now.addSecs(-86399) << now << "23小时 前" << true;
}

void TstDateTime::relative()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(bool, past);
    const auto [result, isPast] = relativeText(date, now);
    QCOMPARE(result, text);
    QCOMPARE(isPast, past);
}

void TstDateTime::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // 104407 seconds are 1 day, 5 hours, 0 minutes and 7 seconds; the empty minutes are left out.
    QTest::newRow("mixed units, zeros dropped") << double(86400 + 5 * 3600 + 7) << "1天5小时7秒";
    // Zeros are dropped elsewhere, but a duration of nothing must still give some text.
    QTest::newRow("zero") << 0.0 << "0秒";
    QTest::newRow("fraction dropped") << 61.9 << "1分钟1秒";
}

void TstDateTime::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(durationText(seconds, at("2024-06-15T12:00:00")), std::optional<QString>(expected));
    // Infinity cannot be split into units, so there is no text at all.
    QCOMPARE(durationText(std::numeric_limits<double>::infinity()), std::nullopt);
}

void TstDateTime::truncation()
{
    const QDateTime fraction = at("2024-06-15T12:00:00.750");
    QCOMPARE(truncatedToSecond(fraction), at("2024-06-15T12:00:00"));
    QCOMPARE(fraction.toMSecsSinceEpoch() - truncatedToSecond(fraction).toMSecsSinceEpoch(), 750);
    // Before 1970 the count is negative, and truncation must still go to the earlier second: -250
    // ms becomes -1000. Cutting towards zero would give 0, which is later than the input.
    const QDateTime beforeEpoch = QDateTime::fromMSecsSinceEpoch(-250, Qt::UTC);
    QCOMPARE(truncatedToSecond(beforeEpoch).toMSecsSinceEpoch(), -1000);
    QCOMPARE(nowTruncatedToSecond().time().msec(), 0);
}

void TstDateTime::components_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<Component>("component");
    QTest::addColumn<int>("expected");
    const QDateTime d = at("2024-03-05T14:30:15.250"); // a Tuesday
    QTest::newRow("year") << d << Component::year << 2024;
    QTest::newRow("month") << d << Component::month << 3;
    QTest::newRow("day") << d << Component::day << 5;
    QTest::newRow("hour") << d << Component::hour << 14;
    // Sunday is 1, so a Tuesday is 3.
    QTest::newRow("weekday counts from Sunday") << d << Component::weekday << 3;
    // The 5th lies within the first seven days, which makes it the first Tuesday of the month.
    QTest::newRow("weekday ordinal") << d << Component::weekdayOrdinal << 1;
    QTest::newRow("quarter") << d << Component::quarter << 1;
    // 1 March 2024 is a Friday. The short week it belongs to counts as week 1, so the 5th falls in
    // week 2.
    QTest::newRow("week of month") << d << Component::weekOfMonth << 2;
    QTest::newRow("week of year") << d << Component::weekOfYear << 10;
    // 30 December 2024 is the Monday of the week that holds 1 January 2025, so the week belongs to
    // 2025.
    QTest::newRow("year of week at new year")
        << at("2024-12-30T10:00:00") << Component::yearForWeekOfYear << 2025;
    QTest::newRow("nanosecond") << d << Component::nanosecond << 250'000'000;
    QTest::newRow("era") << d << Component::era << 1;
}

void TstDateTime::components()
{
    QFETCH(QDateTime, date);
    QFETCH(Component, component);
    QFETCH(int, expected);
    // The namespace is spelled out because the fetched variable has the same name as the function.
    QCOMPARE(dates::component(date, component), expected);
    // One component alone is compared: the same day number in two months counts as the same.
    QVERIFY(isSame(at("2024-03-05T10:00:00"), Component::day, at("2024-04-05T10:00:00")));
    QVERIFY(!isSame(at("2024-03-05T10:00:00"), Component::month, at("2024-04-05T10:00:00")));
}

void TstDateTime::calendarSteps_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<qint64>("years");
    QTest::addColumn<qint64>("months");
    QTest::addColumn<qint64>("days");
    QTest::addColumn<QDateTime>("expected");
    // February has no 31st, so the day is pulled back to the last one, the 29th in a leap year.
    QTest::newRow("a month after 31 January") << at("2024-01-31T09:00:00") << qint64(0) << qint64(1)
                                              << qint64(0) << at("2024-02-29T09:00:00");
    QTest::newRow("a year after 29 February") << at("2024-02-29T09:00:00") << qint64(1) << qint64(0)
                                              << qint64(0) << at("2025-02-28T09:00:00");
    // Noon to noon is 23 hours here, since the clock skips an hour in the night between.
    QTest::newRow("a calendar day over the spring change keeps the clock") << at(
        "2024-03-30T12:00:00") << qint64(0) << qint64(0) << qint64(1) << at("2024-03-31T12:00:00");
    QTest::newRow("negative months") << at("2024-03-31T09:00:00") << qint64(0) << qint64(-1)
                                     << qint64(0) << at("2024-02-29T09:00:00");
}

void TstDateTime::calendarSteps()
{
    QFETCH(QDateTime, start);
    QFETCH(qint64, years);
    QFETCH(qint64, months);
    QFETCH(qint64, days);
    QFETCH(QDateTime, expected);
    // The five zeros leave the smaller steps out, so the calendar part is checked alone.
    QCOMPARE(adding(start, years, months, days, 0, 0, 0, 0, 0), expected);
}

void TstDateTime::fixedLengthSteps()
{
    const QDateTime beforeChange = at("2024-03-30T12:00:00");
    const QDateTime next = addingDays(beforeChange, 1);
    QCOMPARE(beforeChange.secsTo(next), 86400);
    QCOMPARE(next.time(), QTime(13, 0)); // the wall clock moved by 25 hours' worth
    // Seven times 86400 seconds; no clock change lies in that week.
    QCOMPARE(addingWeeks(beforeChange, -1), beforeChange.addSecs(-604800));
    QCOMPARE(addingMinutes(beforeChange, 90), beforeChange.addSecs(5400));
    // Months have no fixed length, so this helper follows the calendar with the same pull back to
    // the month's end.
    QCOMPARE(addingMonths(at("2024-01-31T09:00:00"), 1), at("2024-02-29T09:00:00"));
    QCOMPARE(addingNanoseconds(beforeChange, 1'500'000'000), beforeChange.addMSecs(1500));
}

void TstDateTime::zoneShift()
{
    const QDateTime summer = QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC);
    // 10:00 UTC moved by the two-hour offset reads 12:00 in UTC. The instant itself changes, not
    // just the way it is shown.
    QCOMPARE(shiftedByZoneOffset(summer).toUTC().time(), QTime(12, 0));
}

QTEST_GUILESS_MAIN(TstDateTime)
#include "tst_date_time.moc"
