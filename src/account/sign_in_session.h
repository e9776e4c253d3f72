#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

namespace quillora {

// One showing of the login or the profile page. It carries a random 128-bit `state` that goes
// into the page's address; the login site echoes it in its "login" callback, and a callback is
// taken only while the session is live, with its state, and only once. The session ends with
// its sheet, and a newer session ends the one before it, so an old page can no longer sign in.
class SignInSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("started by AccountSession.startSession()")
    Q_PROPERTY(QString state READ state CONSTANT)
    Q_PROPERTY(bool live READ isLive NOTIFY liveChanged)
    Q_PROPERTY(QStringList schemes READ schemes CONSTANT)

public:
    // Ends the live session, if any, and starts a new one whose pages hand back `schemes`.
    static SignInSession *start(const QStringList &schemes, QObject *parent = nullptr);
    // The session that may still sign in, or null.
    [[nodiscard]] static SignInSession *current();

    ~SignInSession() override;

    [[nodiscard]] QString state() const { return m_state; }
    [[nodiscard]] bool isLive() const { return m_live; }
    [[nodiscard]] bool isUsed() const { return m_used; }
    [[nodiscard]] QStringList schemes() const { return m_schemes; }

    // The page address with this session's state added to its query.
    Q_INVOKABLE QUrl address(const QUrl &page) const;
    // A navigation of the page to one of `schemes`: true when it was handled and must not load.
    Q_INVOKABLE bool handle(const QUrl &url);
    // Called when the sheet goes; later callbacks of its page are refused.
    Q_INVOKABLE void end();

    // True once, for the live session's own state; the session is spent afterwards.
    bool take(const QString &state);
    // A taken sign-in that brought no product user: the still open page may send its callback
    // again, or the user could not sign in again before restarting the program.
    void reopen();

Q_SIGNALS:
    void liveChanged();

private:
    SignInSession(QStringList schemes, QObject *parent);

    QString m_state;
    QStringList m_schemes;
    bool m_live = true;
    bool m_used = false;
};

} // namespace quillora
