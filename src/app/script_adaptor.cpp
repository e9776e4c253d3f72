/*
 * Answers the bus method Run in one of three ways: an error for an empty title, an immediate reply
 * for the jump command, or a reply that sendResult sends once the conversation's coroutine has
 * finished. Run itself does not wait for that answer.
 */
#include "app/script_adaptor.h"

#include "app/logging.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QTimer>

namespace quillora {

namespace {

// Takes its arguments by value: the coroutine can outlive Run, and a reference to the caller's
// message would then dangle.
QCoro::Task<> sendResult(QCoro::Task<QString> work, QDBusMessage call, QDBusConnection connection)
{
    const QString result = co_await std::move(work);
    qCDebug(lcApp).noquote() << "获得结果：" << result;
    if (!connection.send(call.createReply(result)))
        qCWarning(lcApp) << "the script's result could not be sent to" << call.service();
}

} // namespace

ScriptAdaptor::ScriptAdaptor(QObject *object, IntentServices services, ScriptWindow window)
    : QDBusAbstractAdaptor(object)
    , m_services(std::move(services))
    , m_window(std::move(window))
    , m_connection(QDBusConnection::sessionBus())
{
}

QString ScriptAdaptor::Run(const QString &CMD, const QString &COVS, const QDBusMessage &message)
{
    qCInfo(lcApp) << "Run from" << message.service();
    qCDebug(lcApp).noquote() << "监听到输入：" << CMD;
    if (COVS.isEmpty()) {
        // Without this Qt would also send the empty string returned below, as a second reply.
        message.setDelayedReply(true);
        m_connection.send(message.createErrorReply(
            QDBusError::InvalidArgs, QCoreApplication::translate("Script", "缺少对话标题 COVS")));
        return {};
    }
    // Checked after the title, so even a jump needs a COVS.
    if (isJumpCommand(CMD)) {
        if (m_window.raise)
            m_window.raise();
        // Answered at once; the conversation opens right after.
        QTimer::singleShot(0, parent(), [store = m_services.store, window = m_window] {
            if (!openFirstConversation(*store, window))
                qCDebug(lcApp) << "the jump found no conversation to open";
        });
        return jumpedText();
    }
    message.setDelayedReply(true);
    (void)sendResult(runScriptConversation(m_services, COVS, CMD), message, m_connection);
    return {};
}

} // namespace quillora
