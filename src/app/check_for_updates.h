#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QNetworkAccessManager;

namespace quillora {

struct Deployment;
class Updater;

// The updater over the deployment's feed, or nothing (no update check) when the deployment names
// none, or names one that is neither https nor on this machine.
[[nodiscard]] Updater *makeUpdater(const Deployment &deployment, const QString &runningVersion,
    QNetworkAccessManager *network, QObject *parent);

// What the menu's "🚀检查更新…" item shows and does. Without an updater the item stays disabled.
// A newer release is offered in a dialog (the view shows `offered`); an up-to-date program and a
// failed check are said in a banner.
class CheckForUpdatesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    using Banner = std::function<void(const QString &text)>;

    CheckForUpdatesViewModel(Updater *updater, Banner banner, QObject *parent = nullptr);

    [[nodiscard]] bool canCheckForUpdates() const;
    [[nodiscard]] static QString title();
    [[nodiscard]] static QString upToDateText();
    [[nodiscard]] static QString noBrowserText();

    // One check for each call; nothing while one runs or without an updater.
    Q_INVOKABLE void checkForUpdates();
    // The user took the offer: the release page opens (https only); browserUnavailable
    // follows when no browser opened it.
    Q_INVOKABLE void acceptOffer();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void offered(const QString &title, const QString &text, const QString &acceptText,
        const QString &laterText);
    void browserUnavailable(const QString &text, const QString &address);

private:
    QPointer<Updater> m_updater;
    Banner m_banner;
};

} // namespace quillora
