/*
 * Prepares what the application tests need around the program and waits for what it answers. The
 * helpers that take a home folder agree on one layout, so a test can write settings there, start
 * the program with homeEnvironment() and open its store afterwards. The waiting helpers poll with
 * QTest::qWait, which keeps events flowing in the calling thread. useModelServer() changes the
 * settings of the calling process and should be followed by resetModelServerSettings(), while
 * modelServerSettings() gives the same choice as JSON for a separate program.
 */
#include "app_fixtures.h"

#include "app/intents/intents_service.h"
#include "app/intents/program_intents.h"
#include "foundation/settings_key.h"
#include "store/core_data_stack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>

namespace quillora::test {

Bot storeConversation(CoreDataStack &store, const QString &title,
    const QList<QPair<QString, QString>> &exchanges, BotAPIType apiType)
{
    const Bot bot = QCoro::waitFor(programIntentServices(store).makeBot(apiType, title));
    // The exchanges below are attached by the id of the stored bot, so the insertion has to
    // succeed first.
    const StoreResult<Bot> stored = store.insertBot(bot, BotType::conversaion());
    if (!stored)
        qFatal("store refused a test conversation");
    int second = 0;
    for (const auto &[user, gpt] : exchanges) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = user;
        pair.gpt = gpt;
        pair.resSuccess = true;
        // Spaces the exchanges one second apart so that sorting by time keeps the list's order:
        // the first lies 99 seconds back, the second 98. The hundredth would land on the present
        // moment and later ones in the future.
        pair.timestamp = QDateTime::currentDateTimeUtc().addSecs(-100 + ++second);
        if (!store.insertChatPair(pair, stored->id))
            qFatal("store refused a test exchange");
    }
    return stored.value();
}

QProcessEnvironment homeEnvironment(const QString &home, bool withBus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // Names a socket that does not exist instead of removing the variable, because without it a
    // bus library may look for the session bus in other ways.
    if (!withBus)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=/nonexistent/quillora-bus"));
    return env;
}

QProcessEnvironment loaderTracing(const QString &folder, const QString &what)
{
    // Starts empty and holds just these two variables, so the caller has to add it to a full
    // environment.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("LD_DEBUG"), what);
    // This is only the start of the file name. The glibc loader appends the process id, so each
    // traced process gets its own file, and loaderTrace() reads the whole folder.
    extra.insert(QStringLiteral("LD_DEBUG_OUTPUT"), QDir(folder).filePath(QStringLiteral("ld")));
    return extra;
}

QByteArray loaderTrace(const QString &folder)
{
    QByteArray opened;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            opened += file.readAll();
    }
    return opened;
}

void writeSettings(const QString &home, const QJsonObject &settings)
{
    const QString dir = home + QStringLiteral("/.config/Quillora/quillora");
    QFile file(dir + QStringLiteral("/settings.json"));
    // The folder is created first because opening a file does not create its parents. The path
    // matches the XDG_CONFIG_HOME that homeEnvironment() sets.
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test's settings");
    file.write(QJsonDocument(settings).toJson());
}

QJsonObject modelServerSettings(const QUrl &baseUrl)
{
    return {{QStringLiteral("use_azure_api"), false},
        {QStringLiteral("customHost"), baseUrl.toString()}};
}

namespace {

const SettingsKey<bool> &relayKey()
{
    // The default is true, so own-key mode has to be switched on by storing false. As a local
    // static, the key is built on first use and not at program start.
    static const SettingsKey<bool> key(QStringLiteral("use_azure_api"), true);
    return key;
}

const SettingsKey<std::optional<QString>> &customHostKey()
{
    static const SettingsKey<std::optional<QString>> key(
        QStringLiteral("customHost"), std::nullopt);
    return key;
}

} // namespace

void useModelServer(const QUrl &baseUrl)
{
    relayKey().setValue(false);
    customHostKey().setValue(baseUrl.toString());
}

void resetModelServerSettings()
{
    relayKey().reset();
    customHostKey().reset();
}

QDBusMessage awaitMessage(const QDBusPendingCall &pending, int timeoutMs)
{
    // Counts the intended 10 ms steps and not the clock, so the default of 60000 means at most
    // 6000 rounds and may take somewhat longer in real time.
    for (int waited = 0; !pending.isFinished() && waited < timeoutMs; waited += 10)
        QTest::qWait(10);
    // If the time ran out, this gives an invalid message, which awaitReply() turns into a result
    // with ok left false.
    return pending.reply();
}

BusReply awaitReply(const QDBusPendingCall &pending, int timeoutMs)
{
    const QDBusMessage reply = awaitMessage(pending, timeoutMs);
    BusReply out;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        out.ok = true;
        // value(0) tolerates a reply without arguments: the text is then empty and ok is still
        // true.
        out.text = reply.arguments().value(0).toString();
    } else {
        out.errorName = reply.errorName();
        out.errorMessage = reply.errorMessage();
    }
    return out;
}

QString introspectProgram(const QDBusConnection &client)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(dbus_names::kService),
        QLatin1String(dbus_names::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    return awaitMessage(client.asyncCall(message), 10000).arguments().value(0).toString();
}

QStringList sentTexts(const QByteArray &requestBody, const QString &role)
{
    QStringList out;
    // A body that is no JSON, or has no messages, falls through as an empty array and gives an
    // empty list.
    const QJsonArray messages
        = QJsonDocument::fromJson(requestBody).object().value(QStringLiteral("messages")).toArray();
    for (const QJsonValue &m : messages) {
        if (role.isEmpty() || m.toObject().value(QStringLiteral("role")).toString() == role)
            out.append(m.toObject().value(QStringLiteral("content")).toString());
    }
    return out;
}

ProgramRun finishProgram(QProcess &program)
{
    for (int waited = 0; program.state() != QProcess::NotRunning && waited < 60000; waited += 10)
        QTest::qWait(10);
    if (program.state() != QProcess::NotRunning) {
        // A killed program is still waited for, so that it is gone before the caller goes on. The
        // default result has status -1 and no output.
        program.kill();
        program.waitForFinished();
        return {};
    }
    // An exit code has no meaning after a crash, so -1 replaces it, while the output is kept for
    // the test to show.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
        QString::fromUtf8(program.readAllStandardOutput()),
        QString::fromUtf8(program.readAllStandardError())};
}

QString storePath(const QString &home)
{
    return home + QStringLiteral("/.local/share/Quillora/quillora/App.sqlite");
}

} // namespace quillora::test
