#pragma once

// Bots, templates and the Documents folder for the library screens' view tests, over the
// sandbox's store.
#include "../../screens/screen_fixture.h"
#include "bots/bot_file.h"
#include "library/bot_actions.h"
#include "window/page.h"

#include <QDir>
#include <QImage>

namespace quillora::test {

class ConversationListsFixture : public ScreenFixture
{
    Q_OBJECT
    Q_PROPERTY(QString screenshotFolder MEMBER m_screenshots CONSTANT)

public:
    explicit ConversationListsFixture(QString screenshotFolder, QObject *parent = nullptr)
        : ScreenFixture(nullptr, parent)
        , m_screenshots(std::move(screenshotFolder))
    {
        QDir().mkpath(m_screenshots);
    }

    // storeBot()'s fields, stored as a template; apiType "completions" keeps its own type.
    Q_INVOKABLE QString storeTemplate(const QVariantMap &fields) const
    {
        const QString id = storeBot(fields);
        CoreDataStack &store = CoreDataStack::shared();
        const StoreResult<Bot> whole = store.bot(wrappedIdFromText(id));
        if (!whole)
            return {};
        const StoreResult<Bot> stored = store.insertBot(*whole, BotType::templet());
        if (!stored || !store.deleteBot(*whole))
            return {};
        return stored->idString();
    }
    // The stored titles of a list ("conversaion", "templet", "star"), newest first.
    Q_INVOKABLE QStringList titles(const QString &key) const
    {
        QStringList out;
        CoreDataStack &store = CoreDataStack::shared();
        const auto request = store.botFetchRequest(BotType::fromKey(key));
        const QList<Bot> bots = store.fetchBots(*request).value();
        for (const Bot &bot : bots)
            out << bot.title.value_or(QString());
        return out;
    }
    // Saves the bot unchanged, which renews its time stamp as an exchange does.
    Q_INVOKABLE bool renew(const QString &botId) const
    {
        CoreDataStack &store = CoreDataStack::shared();
        const StoreResult<Bot> bot = store.bot(wrappedIdFromText(botId));
        return bot && store.updateBot(*bot);
    }
    // An answered exchange added to the bot, its time stamp renewed, as a finished answer
    // leaves them.
    Q_INVOKABLE bool addExchange(const QString &botId, const QString &answer) const
    {
        CoreDataStack &store = CoreDataStack::shared();
        const StoreResult<Bot> bot = store.bot(wrappedIdFromText(botId));
        if (!bot)
            return false;
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = QStringLiteral("问题");
        pair.gpt = answer;
        pair.resSuccess = true;
        pair.timestamp = QDateTime::currentDateTimeUtc();
        return store.insertChatPair(pair, bot->id) && store.updateBot(*bot);
    }
    Q_INVOKABLE bool deleteBot(const QString &botId) const
    {
        return CoreDataStack::shared().deleteObject(wrappedIdFromText(botId)).ok();
    }
    // Every bot of every list goes.
    Q_INVOKABLE void clearBots() const
    {
        CoreDataStack &store = CoreDataStack::shared();
        for (const char *key : {"conversaion", "templet"}) {
            const auto request = store.botFetchRequest(BotType::fromKey(QString::fromLatin1(key)));
            const QList<Bot> bots = store.fetchBots(*request).value();
            // As the screens delete: the model cache forgets them too.
            BotActions actions;
            for (const Bot &bot : bots) {
                if (!actions.deleteBot(bot.idString()))
                    qWarning("bot not deleted");
            }
        }
    }
    Q_INVOKABLE QStringList botFiles() const
    {
        return QDir(documentsFolder())
            .entryList({QStringLiteral("*.gpt")}, QDir::Files, QDir::Name);
    }
    Q_INVOKABLE void removeBotFiles() const
    {
        QDir documents(documentsFolder());
        for (const QString &file : botFiles())
            documents.remove(file);
    }
    Q_INVOKABLE bool saveScreenshot(const QVariant &image, const QString &name) const
    {
        const QImage picture = image.value<QImage>();
        return !picture.isNull()
            && picture.save(m_screenshots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private:
    QString m_screenshots;
};

} // namespace quillora::test
