#pragma once

#include "store/bot.h"
#include "store/bot_api_type.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quillora {
class CoreDataStack;
}

namespace quillora::test {

// Stores a conversation with these (question, answer) exchanges, oldest first; a refusing store
// stops the test.
Bot storeConversation(CoreDataStack &store, const QString &title,
    const QList<QPair<QString, QString>> &exchanges, BotAPIType apiType = BotAPIType::chatgpt);

// The environment of a program run in `home`: HOME and the XDG folders point there. `withBus`
// false points it at a session bus where nothing answers.
[[nodiscard]] QProcessEnvironment homeEnvironment(const QString &home, bool withBus);

// The environment that has a program's dynamic loader trace `what` (files, bindings) into
// `folder`, for loaderTrace().
[[nodiscard]] QProcessEnvironment loaderTracing(const QString &folder, const QString &what);

// The files the dynamic loader opened for a program run with LD_DEBUG=files and its
// LD_DEBUG_OUTPUT in `folder`: every trace file there, joined.
[[nodiscard]] QByteArray loaderTrace(const QString &folder);

// The settings file of a program run in `home`.
void writeSettings(const QString &home, const QJsonObject &settings);
// Own-key mode against a model server of the test.
[[nodiscard]] QJsonObject modelServerSettings(const QUrl &baseUrl);

// Points this process's model requests at a model server of the test (own-key mode, custom
// host), and back to the defaults.
void useModelServer(const QUrl &baseUrl);
void resetModelServerSettings();

// How a program run ended: its status (-1 when it crashed or had to be killed) and its output.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};
// Waits up to a minute for a started program, keeping this thread's event loop turning (a
// service of the test may have to answer it), and kills it when it does not end.
[[nodiscard]] ProgramRun finishProgram(QProcess &program);

// A bus call's outcome: its first text argument, or the error it was answered with.
struct BusReply
{
    bool ok = false;
    QString text;
    QString errorName;
    QString errorMessage;
};
// Waits up to `timeoutMs` for a reply, keeping this thread's event loop turning (the service of
// the test answers from it).
[[nodiscard]] QDBusMessage awaitMessage(const QDBusPendingCall &pending, int timeoutMs = 60000);
[[nodiscard]] BusReply awaitReply(const QDBusPendingCall &pending, int timeoutMs = 60000);
// The introspection XML of the program's object, asked over `client`.
[[nodiscard]] QString introspectProgram(const QDBusConnection &client);

// The texts of the messages a recorded request sent (of one role, when given), in order.
[[nodiscard]] QStringList sentTexts(const QByteArray &requestBody, const QString &role = {});

// The store file of a program run in `home`.
[[nodiscard]] QString storePath(const QString &home);

} // namespace quillora::test
