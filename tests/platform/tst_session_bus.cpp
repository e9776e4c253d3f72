/*
 * Checks what sessionBusMayBeReachable() answers for a table of bus addresses, each put into
 * DBUS_SESSION_BUS_ADDRESS around a single call. One temporary folder holds the two things the %1
 * rows point at, a listening socket and a plain file, so initTestCase() has to succeed before the
 * rows mean anything. Each row swaps the variable, asks, and puts the old value back.
 */
#include "platform/session_bus.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Whether a command may need the session bus is told from its address alone, and only an
// address where no connection can succeed counts as no bus.
class TstSessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reachability_data();
    void reachability();

private:
    // Declared before m_bus, so it is destroyed after it: the socket closes while its folder still
    // exists.
    QTemporaryDir m_dir;
    QLocalServer m_bus;
};

void TstSessionBus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_bus.setSocketOptions(QLocalServer::UserAccessOption);
    // The space in the name forces the address row to write it as %20, so the escape has to be
    // decoded to find the socket.
    QVERIFY(m_bus.listen(m_dir.filePath(QStringLiteral("a bus"))));
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
}

void TstSessionBus::reachability_data()
{
    QTest::addColumn<QByteArray>("address"); // %1: the folder with a listening socket "a bus"
    QTest::addColumn<bool>("mayBeReachable");

    // A null QByteArray, which reachability() takes as "remove the variable"; an empty one would
    // be set as a value.
    QTest::newRow("unset: the D-Bus library chooses") << QByteArray() << true;
    QTest::newRow("a path where nothing lies") << QByteArray("unix:path=/nonexistent/bus") << false;
    QTest::newRow("a socket, its name escaped")
        << QByteArray("unix:path=%1/a%20bus,guid=0123") << true;
    QTest::newRow("a file that is no socket") << QByteArray("unix:path=%1/plain") << false;
    QTest::newRow("one of two addresses answers")
        << QByteArray("unix:path=/nonexistent/bus;unix:path=%1/a%20bus") << true;
    QTest::newRow("an abstract socket cannot be looked at")
        << QByteArray("unix:abstract=/tmp/dbus-x") << true;
    QTest::newRow("another transport") << QByteArray("tcp:host=127.0.0.1,port=1") << true;
    QTest::newRow("a path then another transport")
        << QByteArray("unix:path=/nonexistent/bus;autolaunch:") << true;
}

void TstSessionBus::reachability()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, mayBeReachable);

    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Kept beside the value so that a variable that was set but empty is put back, not removed.
    const bool had = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    if (address.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv(
            "DBUS_SESSION_BUS_ADDRESS", QByteArray(address).replace("%1", m_dir.path().toUtf8()));
    const bool reachable = sessionBusMayBeReachable();
    if (had)
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Compared only after the variable is restored, because a failing QCOMPARE returns at once and
    // would leave the row's address behind.
    QCOMPARE(reachable, mayBeReachable);
}

QTEST_GUILESS_MAIN(TstSessionBus)
#include "tst_session_bus.moc"
