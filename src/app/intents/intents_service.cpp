/*
 * Offers the intents as D-Bus methods and answers each call when its intent finishes. A method
 * marks the call as delayed, fills in an intent and hands the running task to answer(), which
 * sends the one reply, be it a text or an error. AppService owns the adaptor and puts it on the
 * bus: registerOn() must succeed before calls can arrive, and the destructor takes the
 * registration back.
 */
#include "app/intents/intents_service.h"

#include "app/intents/ai_intent.h"
#include "app/intents/continue_intent.h"
#include "app/logging.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

namespace quillora {

namespace {

// Answers one delayed call when the intent is done, on the connection the call came on.
QCoro::Task<> answer(QCoro::Task<IntentAnswer> work, QDBusMessage call, QDBusConnection connection)
{
    // Set on each path below and sent once after the try block. The call and the connection are
    // held by value, because the D-Bus method returns before the work is done.
    QDBusMessage reply;
    try {
        const IntentAnswer answered = co_await std::move(work);
        if (answered.saved) {
            reply = call.createReply(answered.text);
        } else {
            // The caller still gets its answer, and learns that the conversation lacks it.
            qCWarning(lcApp) << call.member() << "from" << call.service()
                             << "was answered, but the exchange was not saved";
            // The answer's text travels as the error's message, so the caller must look at the
            // error name to tell this from a failure.
            reply = call.createErrorReply(QLatin1String(dbus_names::kNotSavedError), answered.text);
        }
    } catch (const IntentError &e) {
        // Caught before std::exception, its base class, which would otherwise take it and lose the
        // kind and the candidates.
        reply = call.createErrorReply(e.dbusName(), e.dbusMessage());
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "intent failed unexpectedly:" << e.what();
        // The exception's own words go to the log only. This name has no Kind, so
        // IntentError::fromDBus() reads it as RequestFailed.
        reply = call.createErrorReply(QStringLiteral("org.quillora.Quillora.Error.Internal"),
            intentText(intent_texts::kNoAnswer));
    }
    if (!connection.send(reply))
        qCWarning(lcApp) << "the answer could not be sent to" << call.service();
}

// The co_return is never reached, but it makes this a coroutine: the error is then stored in the
// task and thrown at the co_await in answer(), so a refusal takes the same way out as a failed
// intent.
QCoro::Task<IntentAnswer> refuse(IntentError error)
{
    throw error;
    co_return {};
}

} // namespace

IntentsAdaptor::IntentsAdaptor(QObject *object, IntentServices services)
    : QDBusAbstractAdaptor(object)
    , m_services(std::move(services))
    , m_connection(QDBusConnection::sessionBus())
{
}

QString IntentsAdaptor::Ask(
    const QString &model, const QString &prompt, double temperature, const QDBusMessage &message)
{
    // Without this, Qt would send the empty string returned below as the answer.
    message.setDelayedReply(true);
    qCInfo(lcApp) << "Ask from" << message.service();
    AIIntent intent;
    intent.prompts = prompt;
    intent.temperature = temperature;
    // An empty model name leaves the intent's own preset in place; only a name that is given and
    // unknown is refused, with the accepted raw values listed.
    if (!model.isEmpty()) {
        const std::optional<GPT3AppEnum> chosen = gpt3AppEnumFromRaw(model);
        if (!chosen) {
            QStringList offered;
            for (GPT3AppEnum m : allGPT3AppEnums())
                offered.append(rawValue(m));
            (void)answer(refuse(IntentError::needsValue(QStringLiteral("model"),
                             intentText(intent_texts::kNeedsModel), offered)),
                message, m_connection);
            return {};
        }
        intent.model = *chosen;
    }
    (void)answer(intent.perform(m_services), message, m_connection);
    return {};
}

QString IntentsAdaptor::Continue(
    const QString &title, const QString &prompt, const QDBusMessage &message)
{
    // The delayed reply is set up in the method called here, on the same message.
    return ContinueConversation(title, prompt, QString(), message);
}

QString IntentsAdaptor::ContinueConversation(const QString &title, const QString &prompt,
    const QString &conversation, const QDBusMessage &message)
{
    message.setDelayedReply(true);
    qCInfo(lcApp) << "Continue from" << message.service();
    ContinueIntent intent;
    intent.title = title;
    intent.prompts = prompt;
    intent.conversation = conversation;
    (void)answer(intent.perform(m_services), message, m_connection);
    return {};
}

// The adaptor is a child of this object, which is how Qt finds it for ExportAdaptors and what
// deletes it.
AppService::AppService(IntentServices services, QObject *parent)
    : QObject(parent)
    , m_intents(new IntentsAdaptor(this, std::move(services)))
{
}

AppService::~AppService()
{
    // Set only once registerOn() has fully succeeded, so an object that never got the name
    // withdraws nothing. The lock is a member and goes after this body has run.
    if (m_connection) {
        m_connection->unregisterObject(QLatin1String(dbus_names::kObjectPath));
        m_connection->unregisterService(QLatin1String(dbus_names::kService));
    }
}

bool AppService::registerOn(QDBusConnection connection, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!connection.isConnected())
        return fail(QCoreApplication::translate("Program", "没有会话总线：%1")
                        .arg(connection.lastError().message()));
    // The object comes before the name, so whoever sees the name appear finds the object already
    // there.
    if (!connection.registerObject(
            QLatin1String(dbus_names::kObjectPath), this, QDBusConnection::ExportAdaptors))
        return fail(QCoreApplication::translate("Program", "对象路径已被占用"));
    if (!connection.registerService(QLatin1String(dbus_names::kService))) {
        // Undoes the first step, so that a failed registration leaves nothing exported.
        connection.unregisterObject(QLatin1String(dbus_names::kObjectPath));
        return fail(QCoreApplication::translate("Program", "名字已被占用：%1")
                        .arg(connection.lastError().message()));
    }
    m_connection = connection;
    // Replies must leave on the connection the calls came in on; until now the adaptor held the
    // default session bus.
    m_intents->setConnection(connection);
    // Commands look for it before they connect to the bus.
    m_lock = std::make_unique<ServiceLock>();
    return true;
}

bool isServiceRunning(const QDBusConnection &connection)
{
    if (!connection.isConnected() || !connection.interface())
        return false;
    return connection.interface()->isServiceRegistered(QLatin1String(dbus_names::kService)).value();
}

} // namespace quillora

// Its meta-objects sit with their code: the command line, which takes the lock from this
// library, takes none of the adaptor's D-Bus calls.
#include "moc_intents_service.cpp"
