#pragma once

// A throwaway home for running the real program from a benchmark: settings that point it at a
// model server on 127.0.0.1, and the environment that keeps it off the user's files and bus.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

namespace quillora::bench {

class CommandLineHome
{
public:
    // False when the settings could not be written.
    bool pointAt(const QUrl &server)
    {
        const QString config = m_dir.path() + QStringLiteral("/.config/Quillora/quillora");
        QDir().mkpath(config);
        QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
        QFile settings(config + QStringLiteral("/settings.json"));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        settings.write(QJsonDocument(QJsonObject {{QStringLiteral("use_azure_api"), false},
                                         {QStringLiteral("customHost"), server.toString()}})
                           .toJson());
        return true;
    }

    // Puts a copy of a store (App.sqlite, as bench/app's fixture maker leaves it) where the
    // program finds its own. False when it could not be copied.
    bool holdStore(const QString &storeFile)
    {
        const QString data = m_dir.path() + QStringLiteral("/.local/share/Quillora/quillora");
        QDir().mkpath(data);
        return QFile::copy(storeFile, data + QStringLiteral("/App.sqlite"));
    }

    // The environment with no session bus: the command runs alone and never loads the bus.
    [[nodiscard]] QString path() const { return m_dir.path(); }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        return environment(QStringLiteral("unix:path=/nonexistent"));
    }

    // The environment of a desktop whose session bus is at `busAddress`.
    [[nodiscard]] QProcessEnvironment environment(const QString &busAddress) const
    {
        const QString home = m_dir.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace quillora::bench
