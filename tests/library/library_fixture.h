#pragma once

// Models and stored bots for the library screens' Quick Tests: list models watched by
// QAbstractItemModelTester (its complaints are warnings, which fail a test), bots stored with a
// request body and phrases from a plain description, and what the store holds afterwards.
#include "bots/bot_request.h"
#include "bots/catalogue_bots.h"
#include "bots/catalogue_list_model.h"
#include "bots/default_requests.h"
#include "screens/context_message_list_model.h"
#include "screens/phrase_list_model.h"
#include "store/core_data_stack.h"
#include "ui/theme.h"
#include "window/page.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariantMap>

namespace quillora::test {

class LibraryFixture : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // [{role, text, image}]: no role gives a message without one; an image adds an image part
    // after the text.
    Q_INVOKABLE QObject *contextModel(const QVariantList &messages) const
    {
        auto *model = new ContextMessageListModel;
        model->setMessages(ContextMessage::wrapAll(chatMessages(messages)));
        watch(model);
        return model;
    }
    // A model a view made (the editor's, the detail screen's) watched from now on.
    Q_INVOKABLE void watchModel(QObject *model) const
    {
        if (auto *m = qobject_cast<QAbstractItemModel *>(model))
            watch(m);
    }
    // "text:…" and "image:…" for each content part of the row.
    Q_INVOKABLE QStringList contextParts(QObject *model, int row) const
    {
        QStringList parts;
        const auto *m = qobject_cast<ContextMessageListModel *>(model);
        for (const auto &part :
            m->messages().at(row).message.content.value_or(QList<ChatMessage::Content>()))
            parts << (part.isText() ? QStringLiteral("text:") + *part.textValue()
                                    : QStringLiteral("image:") + part.imageUrlValue()->url);
        return parts;
    }
    // [{displayName, content}], every phrase with the same time stamp, as one robot's are.
    Q_INVOKABLE QObject *phraseModel(const QVariantList &words) const
    {
        auto *model = new PhraseListModel;
        model->setWords(phraseList(words));
        watch(model);
        return model;
    }
    Q_INVOKABLE QStringList phraseTitles(QObject *model) const
    {
        QStringList titles;
        for (const UserCommonWord &w : qobject_cast<PhraseListModel *>(model)->words())
            titles << w.displayName + QLatin1Char('|') + w.content;
        return titles;
    }

    // {apiType ("chatgpt"/"completions"), title, basePrompt, messages (as contextModel), body
    //  ({key: text}, merged into the type's default body), phrases ([{displayName, content}]),
    //  pairs ([{user, gpt}]), template (stored as a template)} → the stored bot's id.
    Q_INVOKABLE QString storeBot(const QVariantMap &fields) const
    {
        const bool completions
            = fields.value(QStringLiteral("apiType")).toString() == QLatin1String("completions");
        Bot bot = makeChatBot(
            fields.value(QStringLiteral("title"), QStringLiteral("测试机器人")).toString(),
            chatMessages(fields.value(QStringLiteral("messages")).toList()), {}, true, 3);
        if (completions) {
            bot.apiType = BotAPIType::completions;
            bot.setStoredRequestEncodeString(defaultStoredRequest(BotAPIType::completions));
        }
        if (fields.contains(QStringLiteral("basePrompt")))
            bot.basePrompt = fields.value(QStringLiteral("basePrompt")).toString();
        if (fields.contains(QStringLiteral("body"))) {
            BodyParameters table = bodyParameters(bot);
            const QVariantMap body = fields.value(QStringLiteral("body")).toMap();
            for (auto it = body.cbegin(); it != body.cend(); ++it)
                table.insert(it.key(), it.value().toString());
            replaceBodyParameters(bot, table);
        }
        bot.commonWords = phraseList(fields.value(QStringLiteral("phrases")).toList());
        const BotType type = fields.value(QStringLiteral("template")).toBool()
            ? BotType::templet()
            : BotType::conversaion();
        const StoreResult<Bot> stored = store().insertBot(bot, type);
        if (!stored)
            return {};
        int i = 0;
        for (const QVariant &item : fields.value(QStringLiteral("pairs")).toList()) {
            UserChatGPTPair pair;
            pair.id = WrappedID::makeUuid();
            pair.user = item.toMap().value(QStringLiteral("user")).toString();
            pair.gpt = item.toMap().value(QStringLiteral("gpt")).toString();
            pair.resSuccess = true;
            pair.timestamp = QDateTime::currentDateTimeUtc().addSecs(++i - 1000);
            if (!store().insertChatPair(pair, stored->id))
                return {};
        }
        return stored->idString();
    }
    // The bot as the store now has it: {title, basePrompt, body ({key: text}), phrases
    // ([{id, displayName, content}] in order)}; empty when it is gone.
    Q_INVOKABLE QVariantMap storedBot(const QString &id) const
    {
        const auto objectId = StoreObjectId::fromUri(id);
        if (!objectId)
            return {};
        const StoreResult<Bot> bot = store().bot(*objectId);
        if (!bot)
            return {};
        QVariantMap body;
        const BodyParameters table = bodyParameters(*bot);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            body.insert(it.key(), it.value());
        QVariantList phrases;
        for (const UserCommonWord &w : bot->commonWords.value_or(QList<UserCommonWord>()))
            phrases << QVariantMap {{QStringLiteral("id"), w.id.description()},
                {QStringLiteral("displayName"), w.displayName},
                {QStringLiteral("content"), w.content}};
        return {{QStringLiteral("title"), bot->title.value_or(QString())},
            {QStringLiteral("apiType"), rawValue(bot->apiType)},
            {QStringLiteral("basePrompt"), bot->basePrompt}, {QStringLiteral("body"), body},
            {QStringLiteral("phrases"), phrases}};
    }
    // The store's own texts: a rename elsewhere, a body key changed elsewhere, the bot gone.
    Q_INVOKABLE bool renameStored(const QString &id, const QString &title) const
    {
        return change(id, [&](Bot &bot) { bot.title = title; });
    }
    Q_INVOKABLE bool setStoredParam(
        const QString &id, const QString &key, const QString &value) const
    {
        return change(id, [&](Bot &bot) { updateStoredRequest(bot, key, value); });
    }
    Q_INVOKABLE bool deleteStored(const QString &id) const
    {
        const auto objectId = StoreObjectId::fromUri(id);
        return objectId && store().deleteObject(*objectId);
    }
    // While on, the store refuses every new bot with the text "disk refused".
    Q_INVOKABLE bool refuseNewBots(bool on) const
    {
        bool done = false;
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
            db.setDatabaseName(store().openReport().filePath);
            QSqlQuery q(db);
            done = db.open()
                && q.exec(on ? QStringLiteral("CREATE TRIGGER refuse_bots BEFORE INSERT ON bot "
                                              "BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
                             : QStringLiteral("DROP TRIGGER refuse_bots"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
        return done;
    }
    // The detail page of the built-in gallery's app at the row, and that app's name.
    Q_INVOKABLE QVariant galleryPage(int row) const
    {
        return QVariant::fromValue(Page::galleryDetail(
            makeBot(CatalogueListModel(CatalogueListModel::Kind::Gallery).app(row))));
    }
    Q_INVOKABLE QString galleryName(int row) const
    {
        return CatalogueListModel(CatalogueListModel::Kind::Gallery)
            .app(row)
            .name.value_or(QString());
    }
    Q_INVOKABLE int countBots(const QString &type) const
    {
        const BotType botType
            = type == QLatin1String("template") ? BotType::templet() : BotType::conversaion();
        const auto request = store().botFetchRequest(botType);
        return request ? int(store().fetchBots(*request).value().size()) : -1;
    }

    // The upper end of the "maxTokens" range for a model name (an unknown one counts as
    // gpt-3.5-turbo).
    Q_INVOKABLE double tokenRangeEnd(const QString &model) const
    {
        return double(std::max<qint64>(
            256, contextTokenLimit(modelFromName(model).value_or(Model::GPT3::gpt3_5Turbo))));
    }
    Q_INVOKABLE int utf8Length(const QString &text) const { return int(text.toUtf8().size()); }
    Q_INVOKABLE void setDark(bool dark) const { Theme::shared().setDark(dark); }
    // The whole window (sheets included) as build/screenshots/library/<name>-light|dark.png.
    Q_INVOKABLE bool saveWindow(QQuickItem *item, const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        const QImage image = item->window()->grabWindow();
        const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + name
            + (Theme::shared().dark() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        return image.size() == QSize(1000, 940) * item->window()->devicePixelRatio()
            && image.save(path);
    }

private:
    static CoreDataStack &store() { return CoreDataStack::shared(); }

    static void watch(QAbstractItemModel *model)
    {
        new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
    }
    static QList<ChatMessage> chatMessages(const QVariantList &list)
    {
        QList<ChatMessage> messages;
        for (const QVariant &item : list) {
            const QVariantMap m = item.toMap();
            QList<ChatMessage::Content> parts {
                ChatMessage::Content::text(m.value(QStringLiteral("text")).toString())};
            if (m.contains(QStringLiteral("image")))
                parts << ChatMessage::Content::imageUrl(
                    {m.value(QStringLiteral("image")).toString(), std::nullopt});
            ChatMessage message(ChatMessage::Role::user, parts);
            message.role = roleFromName(m.value(QStringLiteral("role")).toString());
            messages << message;
        }
        return messages;
    }
    static QList<UserCommonWord> phraseList(const QVariantList &list)
    {
        QList<UserCommonWord> words;
        const QDateTime shared = QDateTime::currentDateTimeUtc();
        for (const QVariant &item : list)
            words << UserCommonWord {WrappedID::makeUuid(),
                item.toMap().value(QStringLiteral("displayName")).toString(),
                item.toMap().value(QStringLiteral("content")).toString(), shared};
        return words;
    }
    template<class Fn> static bool change(const QString &id, Fn &&edit)
    {
        const auto objectId = StoreObjectId::fromUri(id);
        if (!objectId)
            return false;
        StoreResult<Bot> bot = store().bot(*objectId);
        if (!bot)
            return false;
        Bot edited = *bot;
        edit(edited);
        return bool(store().updateBot(edited));
    }
};

} // namespace quillora::test
