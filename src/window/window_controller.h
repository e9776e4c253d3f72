#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace quillora {

class CoreDataStack;

// The root view's reactions to window-level events: its first appearance, an expired sign-in,
// the stored user that decides the sign-in sheet, bot files dropped on the window and the
// image viewer's picture. One per window. GUI thread only.
class WindowController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool userStored READ isUserStored NOTIFY userStoredChanged)
    // The sign-in sheet covers the window while no user is stored, but only when there is a
    // login page to sign in on (otherwise it could never close).
    Q_PROPERTY(bool signInRequired READ isSignInRequired NOTIFY userStoredChanged)
    Q_PROPERTY(bool importing READ isImporting NOTIFY importingChanged)
    // The number of built-in robots, the count of the characters row.
    Q_PROPERTY(int robotCount READ robotCount CONSTANT)
    // The image viewer's picture as a data URL; empty without one.
    Q_PROPERTY(QUrl viewerImageUrl READ viewerImageUrl NOTIFY viewerImageUrlChanged)

public:
    explicit WindowController(QObject *parent = nullptr);

    [[nodiscard]] bool isUserStored() const { return m_userStored; }
    [[nodiscard]] bool isSignInRequired() const;
    [[nodiscard]] bool isImporting() const { return m_importing; }
    [[nodiscard]] int robotCount() const;
    [[nodiscard]] QUrl viewerImageUrl() const { return m_viewerImageUrl; }

    // Each time the window comes on screen; the first one selects the conversations.
    Q_INVOKABLE void firstAppear();
    // The bot files dropped on the window, imported as conversations one after another; each
    // refused file is reported in a banner. Answers whether the drop is taken.
    Q_INVOKABLE bool importDroppedFiles(const QList<QUrl> &urls);
    // The line of a changed application state, for the log.
    Q_INVOKABLE void logApplicationState(int state) const;
    Q_INVOKABLE void logWindowVisibility(int visibility) const;

    // The store imports go to (tests); the program's store otherwise.
    void setStore(CoreDataStack *store) { m_store = store; }
    using NoticeSink = std::function<void(const QString &title)>;
    void setNoticeSink(NoticeSink sink) { m_noticeSink = std::move(sink); }

    [[nodiscard]] static QString jwtExpiredText();

Q_SIGNALS:
    void userStoredChanged();
    void importingChanged();
    void viewerImageUrlChanged();
    // An import run finished; `imported` bots were stored.
    void importFinished(int imported);
    // A banner this window showed (also for tests).
    void noticed(const QString &title);

private:
    void handleJWTExpired();
    void refreshUser();
    void refreshViewerImage();
    void importNext();
    void notify(const QString &title);

    bool m_userStored = false;
    bool m_appeared = false;
    bool m_importing = false;
    QList<QUrl> m_pending;
    int m_imported = 0;
    QUrl m_viewerImageUrl;
    CoreDataStack *m_store = nullptr;
    NoticeSink m_noticeSink;
};

} // namespace quillora
