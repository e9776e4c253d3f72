#pragma once

// What the library screens' view tests set up beyond QML: the web host of the templates (held or
// answering, the whole catalogue or a few apps, or failing), a fresh gallery list per test, the
// clipboard, robots for the detail page, the look, and the "NewChat" announcements.
#include "../held_server.h"
#include "bots/gallery_network.h"
#include "bots/gpt_list.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "library/catalogue_network.h"
#include "library/gallery_apps_cache.h"
#include "ui/theme.h"
#include "window/page.h"
#include "window/three_store.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

namespace quillora::test {

class CharactersFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)
    Q_PROPERTY(int waiting READ waiting NOTIFY requestsChanged)
    Q_PROPERTY(int newChatPosts READ newChatPosts NOTIFY newChatPostsChanged)
    Q_PROPERTY(QString lastNewChatName READ lastNewChatName NOTIFY newChatPostsChanged)
    Q_PROPERTY(QString lastNewChatPrompt READ lastNewChatPrompt NOTIFY newChatPostsChanged)
    // Whether the picker sheet was still shown when the last "NewChat" came.
    Q_PROPERTY(bool sheetShownAtPost READ sheetShownAtPost NOTIFY newChatPostsChanged)

public:
    explicit CharactersFixture(QObject *parent = nullptr)
        : QObject(parent)
        , m_network(config())
    {
        m_server.start();
        m_network = GalleryNetworkInteractor(config());
        setCatalogueNetworkForTesting(&m_network);
        connect(&m_server, &HeldServer::requestsChanged, this, &CharactersFixture::requestsChanged);
        connect(&NotificationBus::shared(), &NotificationBus::posted, this,
            [this](const QString &name, const QVariant &object) {
                if (name != QLatin1String("NewChat"))
                    return;
                const GPTRobot robot = object.value<GPTRobot>();
                m_lastName = robot.Name;
                m_lastPrompt = robot.Prompt;
                m_sheetShownAtPost = GlobalKeys::shared().showCharactorSelectView();
                ++m_posts;
                Q_EMIT newChatPostsChanged();
            });
    }

    [[nodiscard]] int requests() const { return m_server.requests(); }
    [[nodiscard]] int waiting() const { return m_server.waiting(); }
    [[nodiscard]] int newChatPosts() const { return m_posts; }
    [[nodiscard]] QString lastNewChatName() const { return m_lastName; }
    [[nodiscard]] QString lastNewChatPrompt() const { return m_lastPrompt; }
    [[nodiscard]] bool sheetShownAtPost() const { return m_sheetShownAtPost; }

    // Every app of the two catalogue documents (850), served as one template document.
    Q_INVOKABLE void serveCatalogue()
    {
        QJsonArray apps;
        for (const QByteArray &bytes : builtinGalleryDocuments()) {
            const QJsonArray part = QJsonDocument::fromJson(bytes)
                                        .object()
                                        .value("pageProps")
                                        .toObject()
                                        .value("apps")
                                        .toArray();
            for (const QJsonValue &app : part)
                apps.append(app);
        }
        m_server.serveApps(apps);
    }
    // [{name, category, prompt}]
    Q_INVOKABLE void serveTemplates(const QVariantList &templates)
    {
        QJsonArray apps;
        for (const QVariant &item : templates)
            apps.append(QJsonObject::fromVariantMap(item.toMap()));
        m_server.serveApps(apps);
    }
    Q_INVOKABLE void failRequests() { m_server.setDocument(500, "{}"); }
    Q_INVOKABLE void hold(bool holding) { m_server.hold(holding); }

    // A gallery list of its own for the test: the built-in apps (or none), nothing fetched yet.
    Q_INVOKABLE void freshGallery(bool withBuiltins)
    {
        auto *cache = new GalleryAppsCache(
            withBuiltins ? builtinGalleryApps() : QList<GPTListApp>(), &m_network, this);
        GalleryAppsCache::setSharedForTesting(cache);
        delete std::exchange(m_cache, cache);
    }
    Q_INVOKABLE int builtinAppCount() const { return int(builtinGalleryApps().size()); }

    // Undefined empties the clipboard.
    Q_INVOKABLE void setClipboard(const QVariant &text) const
    {
        if (text.isValid() && !text.isNull())
            QGuiApplication::clipboard()->setText(text.toString());
        else
            QGuiApplication::clipboard()->clear();
    }
    Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    // {name, prompt, signature, emoji, bkgColor, words: [{displayName, content}]} as the detail
    // page of that robot.
    Q_INVOKABLE QVariant robotPage(const QVariantMap &fields) const
    {
        GPTRobot robot;
        robot.ID = 42;
        robot.Name = fields.value("name", QStringLiteral("诗人")).toString();
        robot.Prompt = fields.value("prompt", QStringLiteral("你是一位诗人")).toString();
        robot.Signature = fields.value("signature").toString();
        robot.FirstCommand = fields.value("firstCommand").toString();
        if (fields.contains("emoji"))
            robot.emoji = fields.value("emoji").toString();
        if (fields.contains("bkgColor"))
            robot.bkgColor = fields.value("bkgColor").toString();
        if (fields.contains("words")) {
            QList<GPTRobot::AppWords> words;
            for (const QVariant &w : fields.value("words").toList())
                words.append({w.toMap().value("displayName").toString(),
                    w.toMap().value("content").toString()});
            robot.words = words;
        }
        return QVariant::fromValue(Page::charactorDetail(robot));
    }
    // The robot of the detail column's page, or empty text.
    Q_INVOKABLE QString detailRobotName() const
    {
        const auto &page = ThreeStore::shared().detailID();
        return page && page->robot() ? page->robot()->Name : QString();
    }
    Q_INVOKABLE QString detailRobotPrompt() const
    {
        const auto &page = ThreeStore::shared().detailID();
        return page && page->robot() ? page->robot()->Prompt : QString();
    }
    // The title of the detail column's bot; "(none)" for a bot without one.
    Q_INVOKABLE QString detailBotTitle() const
    {
        const auto &page = ThreeStore::shared().detailID();
        return page && page->bot() ? page->bot()->title.value_or(QStringLiteral("(none)"))
                                   : QString();
    }

    Q_INVOKABLE void setDark(bool dark) const { Theme::shared().setDark(dark); }
    Q_INVOKABLE QString screenshotPath(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        return QStringLiteral(SCREENSHOT_FOLDER "/%1-%2.png")
            .arg(name, Theme::shared().dark() ? "dark" : "light");
    }

Q_SIGNALS:
    void requestsChanged();
    void newChatPostsChanged();

private:
    GalleryNetworkInteractor::Config config() const
    {
        GalleryNetworkInteractor::Config c;
        c.templateBase = m_server.isListening() ? m_server.baseUrl() : QUrl();
        c.allowLoopbackHttp = true;
        c.timeoutMs = 10'000;
        return c;
    }

    HeldServer m_server;
    GalleryNetworkInteractor m_network;
    GalleryAppsCache *m_cache = nullptr;
    int m_posts = 0;
    QString m_lastName;
    QString m_lastPrompt;
    bool m_sheetShownAtPost = false;
};

} // namespace quillora::test
