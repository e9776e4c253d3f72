#pragma once

#include "app/intents/conversation_engine.h"
#include "app/intents/service_lock.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <memory>
#include <optional>

namespace quillora {

// The program's names on the session bus. One object carries every interface of the program;
// the intents are one of them, and later ones (the script command, opened files) join it.
namespace dbus_names {
inline constexpr auto kService = "org.quillora.Quillora";
inline constexpr auto kObjectPath = "/org/quillora/Quillora";
inline constexpr auto kIntentsInterface = "org.quillora.Quillora.Intents";
// The error of a call that was answered but whose exchange the store did not keep; its message
// is the answer, so that the caller still has it.
inline constexpr auto kNotSavedError = "org.quillora.Quillora.Error.NotSaved";
} // namespace dbus_names

// The ask-a-model and continue-a-conversation calls on the bus. Each call answers the reply
// text later, when the model has answered; a refusal or failure is a D-Bus error named
// "org.quillora.Quillora.Error.<kind>" whose message is the user-facing text (see IntentError),
// and an answer whose exchange was not stored comes as the error kNotSavedError.
class IntentsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillora.Quillora.Intents")

public:
    IntentsAdaptor(QObject *object, IntentServices services);
    // The connection answers go out on; the session bus until the object is registered.
    void setConnection(QDBusConnection connection) { m_connection = std::move(connection); }

public Q_SLOTS:
    // model: "Turbo" (also ""), "GPT4" or "GPT4_32".
    QString Ask(const QString &model, const QString &prompt, double temperature,
        const QDBusMessage &message);
    QString Continue(const QString &title, const QString &prompt, const QDBusMessage &message);
    // Continues the conversation with this identifier among those of the title (the
    // identifiers come with the Ambiguous error).
    QString ContinueConversation(const QString &title, const QString &prompt,
        const QString &conversation, const QDBusMessage &message);

private:
    IntentServices m_services;
    QDBusConnection m_connection;
};

// The object of the program on the bus and its well-known name.
class AppService : public QObject
{
    Q_OBJECT

public:
    AppService(IntentServices services, QObject *parent = nullptr);
    ~AppService() override;

    // Registers the object and takes the name; false (with the reason) when either is taken
    // or the bus is not there.
    bool registerOn(QDBusConnection connection, QString *error = nullptr);

private:
    IntentsAdaptor *m_intents;
    std::optional<QDBusConnection> m_connection;
    std::unique_ptr<ServiceLock> m_lock;
};

// True when another process holds the program's name on the session bus.
[[nodiscard]] bool isServiceRunning(const QDBusConnection &connection);

} // namespace quillora
