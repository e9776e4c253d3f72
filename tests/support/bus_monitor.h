#pragma once

// What every client says on the session bus while a test runs, as another client of the bus
// sees it (dbus-monitor's text), and entries written into the keyring the way the program
// writes them, by QtKeychain.
#include <QProcess>
#include <QSignalSpy>
#include <qt6keychain/keychain.h>

namespace quillora::test {

class BusMonitor
{
public:
    // False when the monitor did not start watching.
    bool start()
    {
        m_monitor.setProcessChannelMode(QProcess::MergedChannels);
        m_monitor.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session")});
        // It says its own name first, once it sees the bus's traffic.
        while (!m_seen.contains("NameAcquired") && m_monitor.waitForReadyRead(10000))
            m_seen += m_monitor.readAll();
        return m_seen.contains("NameAcquired");
    }

    // Everything seen until now: a call made after the rest is the last the bus delivers.
    QByteArray stop()
    {
        QProcess ping;
        ping.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"),
                QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus.GetId")});
        ping.waitForFinished(10000);
        while (!m_seen.contains("member=GetId") && m_monitor.waitForReadyRead(10000))
            m_seen += m_monitor.readAll();
        m_monitor.kill();
        m_monitor.waitForFinished();
        return m_seen + m_monitor.readAll();
    }

private:
    QProcess m_monitor;
    QByteArray m_seen;
};

// Writes `text` (when not null) as QtKeychain's text entry, else `binary` as its binary one.
inline bool writeKeychainEntry(
    const QString &service, const QString &key, const QByteArray &text, const QByteArray &binary)
{
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(key);
    if (!text.isNull())
        job.setTextData(QString::fromUtf8(text));
    else
        job.setBinaryData(binary);
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    return done.wait(10000) && job.error() == QKeychain::NoError;
}

} // namespace quillora::test
