#pragma once

#include "ui/theme.h"

// What the window's view tests need beyond QML: fixture bots in the program's store (in the
// test's own home folder), a stored user, deployment addresses, bot files on disk, a picture
// for the viewer and the notifications the window reacts to.
#include "bots/bot_file.h"
#include "foundation/deployment.h"
#include "foundation/global_keys.h"
#include "foundation/notification_bus.h"
#include "foundation/settings_keys.h"
#include "foundation/settings_store.h"
#include "server/main_user.h"
#include "store/core_data_stack.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>

namespace quillora::test {

class WindowTestHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int newChatPosts READ newChatPosts NOTIFY newChatPostsChanged)

public:
    WindowTestHelper()
    {
        connect(&NotificationBus::shared(), &NotificationBus::posted, this,
            [this](const QString &name) {
                if (name == QLatin1String("NewChat")) {
                    ++m_newChatPosts;
                    Q_EMIT newChatPostsChanged();
                }
            });
    }

    [[nodiscard]] int newChatPosts() const { return m_newChatPosts; }

    // The secret store says once that no keyring answers; that is no fault of a view, so it is
    // read before any view is made.
    static void loadSecrets()
    {
        SecretStore &secrets = keys::openAiApiKey().store();
        if (secrets.isLoaded())
            return;
        QSignalSpy loaded(&secrets, &SecretStore::loaded);
        (void)secrets.load();
        if (loaded.isEmpty() && !secrets.isLoaded())
            loaded.wait(10000);
    }

    // Stores `count` bots in the list ("conversaion", "templet", "star").
    Q_INVOKABLE void addBots(const QString &listKey, int count)
    {
        for (int i = 0; i < count; ++i) {
            Bot bot
                = createBot(BotAPIType::chatgpt, QStringLiteral("%1 %2").arg(listKey).arg(i + 1));
            bot.favorited = listKey == QLatin1String("star");
            (void)CoreDataStack::shared().insertBot(bot, BotType::fromKey(listKey));
        }
    }
    Q_INVOKABLE int storedConversations() const
    {
        const auto request = CoreDataStack::shared().botFetchRequest(BotType::conversaion());
        return int(CoreDataStack::shared().fetchBots(request.value()).value().size());
    }
    Q_INVOKABLE void removeAllBots()
    {
        // A favourite is listed twice; each bot goes once.
        QList<Bot> all;
        for (const auto &type : {BotType::conversaion(), BotType::templet(), BotType::star()}) {
            const auto request = CoreDataStack::shared().botFetchRequest(type);
            const QList<Bot> bots = CoreDataStack::shared().fetchBots(request.value()).value();
            for (const Bot &bot : bots) {
                if (!all.contains(bot))
                    all << bot;
            }
        }
        for (const Bot &bot : std::as_const(all))
            (void)CoreDataStack::shared().deleteBot(bot);
    }

    Q_INVOKABLE void storeUser(bool stored)
    {
        if (!stored) {
            MainUser::store().remove(QString::fromLatin1(MainUser::storageKey));
            return;
        }
        QuilloraUser user;
        user.UserID = QStringLiteral("u-1");
        user.UserName = QStringLiteral("测试用户");
        MainUser::saveCurrent(MainUser(user, {}));
    }

    // With or without a login page in the deployment settings.
    Q_INVOKABLE void setLoginPage(bool configured)
    {
        Deployment deployment = Deployment::current();
        deployment.loginUrl = configured ? QStringLiteral("https://login.example.org") : QString();
        Deployment::setCurrentForTesting(deployment);
    }

    Q_INVOKABLE void postJWTExpired()
    {
        NotificationBus::shared().post(QStringLiteral("JWTExpired"));
    }

    // A file in the test's home folder with the given bytes; its file URL.
    Q_INVOKABLE QUrl writeFile(const QString &name, const QString &contents)
    {
        const QString folder = QDir::home().filePath(QStringLiteral("drops"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(contents.toUtf8());
        return QUrl::fromLocalFile(file.fileName());
    }
    Q_INVOKABLE QUrl writeBotFile(const QString &name, const QString &title)
    {
        const Bot bot = createBot(BotAPIType::chatgpt, title);
        return writeFile(name, QString::fromUtf8(bot.toJsonBytes()));
    }

    Q_INVOKABLE void setDark(bool dark) { Theme::shared().setDark(dark); }

    Q_INVOKABLE void setViewerImage(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(255, 149, 0));
        GlobalKeys::shared().setViewerImage(image);
    }

    // The server's extra settings: the context limit of "gpt-3.5-turbo" and extra models.
    Q_INVOKABLE void setExtraSetting(int limit, const QStringList &models)
    {
        QuilloraExtraSetting setting;
        setting.limit_token_3_5 = limit;
        setting.support_models = ServerTextList(models);
        MainUser::setExtraSetting(setting);
    }
    // Every key back to its default.
    Q_INVOKABLE void resetSettings()
    {
        SettingsStore &store = SettingsStore::appGroup();
        for (const char *name : {"currentExtraSetting", "api_temperature", "api_maxTokens",
                 "presencePenalty", "api_stream_mode", "use_azure_api", "customHost",
                 "openaiAppOrg", "defaultGPTModelName"})
            store.remove(QString::fromLatin1(name));
        keys::openAiApiKey().setValue(std::nullopt);
    }
    // What the settings file holds, as text (empty without a file).
    Q_INVOKABLE QString settingsFileText() const
    {
        QFile file(SettingsStore::appGroup().filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The stored value of a key as JSON gives it (undefined when nothing is stored).
    Q_INVOKABLE QVariant storedValue(const QString &name) const
    {
        const QJsonObject all = QJsonDocument::fromJson(settingsFileText().toUtf8()).object();
        return all.contains(name) ? all.value(name).toVariant() : QVariant();
    }
    Q_INVOKABLE QString apiKey() const { return keys::openAiApiKey().value().value_or(QString()); }

Q_SIGNALS:
    void newChatPostsChanged();

private:
    int m_newChatPosts = 0;
};

} // namespace quillora::test
