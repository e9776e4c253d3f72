#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace quillora {

class BoundedReply;

// Checks the deployment's update feed when asked, and only informs: it never downloads or runs
// anything, and a release page opens only over https, on the user's word. There are no
// automatic checks.
//
// The feed is one JSON object: {"version": "1.2.0", "releaseNotes": "…", "url": "https://…"}.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // Whether the feed's version is newer than the running one.
    using IsNewer = std::function<bool(const QString &feedVersion, const QString &runningVersion)>;
    using Opener = std::function<bool(const QUrl &url)>;

    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;

    Updater(QUrl feed, QString runningVersion, IsNewer isNewer, QNetworkAccessManager *network,
        QObject *parent = nullptr);
    ~Updater() override;

    // False while a check runs.
    [[nodiscard]] bool canCheckForUpdates() const { return !m_reply; }
    // Starts one check; ignored while one runs. Ends in exactly one of the three signals.
    Q_INVOKABLE void checkForUpdates();
    // Opens the page of the newer release the last check found; false (nothing opened) without
    // one or when it is not an https address.
    Q_INVOKABLE bool openReleasePage();
    // The https page of the newer release the last check found, or empty.
    [[nodiscard]] QUrl releasePage() const;

    void setOpener(Opener opener) { m_opener = std::move(opener); }
    [[nodiscard]] QUrl feed() const { return m_feed; }

    // The failure texts.
    [[nodiscard]] static QString unreachableText();
    [[nodiscard]] static QString serverErrorText(int status);
    [[nodiscard]] static QString unreadableText();
    [[nodiscard]] static QString tooLargeText();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void newerFound(const QString &version, const QString &releaseNotes);
    void upToDate(const QString &runningVersion);
    void checkFailed(const QString &message);

private:
    void finish(QNetworkReply *reply, BoundedReply *body);

    QUrl m_feed;
    QString m_runningVersion;
    IsNewer m_isNewer;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_releasePage;
    Opener m_opener;
};

} // namespace quillora
