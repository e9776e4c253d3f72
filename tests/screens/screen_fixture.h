#pragma once

// Conversations for the screen's tests: bots stored with their exchanges and phrases from a
// plain description, so QML tests and C++ tests build the same fixtures.
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "chat/markdown_content.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QVariantMap>
#include <atomic>

namespace quillora::test {

class ScreenFixture : public QObject
{
    Q_OBJECT

public:
    explicit ScreenFixture(CoreDataStack *store = nullptr, QObject *parent = nullptr)
        : QObject(parent)
        , m_store(store ? store : &CoreDataStack::shared())
    {
    }

    // {title, apiType ("chatgpt"/"completions"), model, greeting, favorited,
    //  phrases: [{displayName, content}], pairs: [{user, gpt, success, error, images, gptImages,
    //  tokens: [prompt, completion], model}]} → the stored bot's identifier.
    Q_INVOKABLE QString storeBot(const QVariantMap &fields) const
    {
        QList<UserCommonWord> words;
        for (const QVariant &item : fields.value(QStringLiteral("phrases")).toList()) {
            const QVariantMap w = item.toMap();
            words << UserCommonWord {WrappedID::makeUuid(),
                w.value(QStringLiteral("displayName")).toString(),
                w.value(QStringLiteral("content")).toString(), QDateTime::currentDateTimeUtc()};
        }
        Bot bot = makeChatBot(
            fields.value(QStringLiteral("title"), QStringLiteral("测试对话")).toString(),
            {ChatMessage(ChatMessage::Role::system, QStringLiteral("你是助手"))}, words, true, 3);
        if (fields.value(QStringLiteral("apiType")).toString() == QLatin1String("completions")) {
            bot.apiType = BotAPIType::completions;
            bot.basePrompt = QStringLiteral("你是助手");
        }
        if (fields.contains(QStringLiteral("greeting")))
            bot.extra = BotExtra {fields.value(QStringLiteral("greeting")).toString()};
        bot.favorited = fields.value(QStringLiteral("favorited")).toBool();
        if (fields.contains(QStringLiteral("model")))
            updateStoredRequest(
                bot, QStringLiteral("model"), fields.value(QStringLiteral("model")).toString());
        const StoreResult<Bot> stored = m_store->insertBot(bot, BotType::conversaion());
        if (!stored)
            return {};
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1000);
        int i = 0;
        for (const QVariant &item : fields.value(QStringLiteral("pairs")).toList()) {
            const QVariantMap p = item.toMap();
            UserChatGPTPair pair;
            pair.id = WrappedID::makeUuid();
            pair.user = p.value(QStringLiteral("user")).toString();
            pair.gpt = p.value(QStringLiteral("gpt")).toString();
            if (p.contains(QStringLiteral("images")))
                pair.userImages = p.value(QStringLiteral("images")).toStringList();
            if (p.contains(QStringLiteral("gptImages")))
                pair.gptImages = p.value(QStringLiteral("gptImages")).toStringList();
            pair.resSuccess = p.value(QStringLiteral("success"), true).toBool();
            if (p.contains(QStringLiteral("error")))
                pair.gptError = p.value(QStringLiteral("error")).toString();
            if (p.contains(QStringLiteral("tokens")) || p.contains(QStringLiteral("model"))) {
                const QVariantList tokens = p.value(QStringLiteral("tokens")).toList();
                UserChatCoreUsage usage;
                usage.promptTokens = tokens.value(0).toLongLong();
                usage.completionTokens = tokens.value(1).toLongLong();
                usage.totalTokens = usage.promptTokens + usage.completionTokens;
                if (p.contains(QStringLiteral("model")))
                    usage.modelName = p.value(QStringLiteral("model")).toString();
                pair.coreUsage = usage;
            }
            pair.timestamp = start.addSecs(++i);
            if (!m_store->insertChatPair(pair, stored->id))
                return {};
        }
        return stored->idString();
    }

    // A text parsed as a row carries its answer.
    Q_INVOKABLE QVariant parsed(const QString &text) const
    {
        return QVariant::fromValue(MarkdownContent::parse(text));
    }
    Q_INVOKABLE void setDark(bool dark) const { Theme::shared().setDark(dark); }
    // One pixel of a picture a screen made (an exported conversation).
    Q_INVOKABLE QColor pixel(const QVariant &picture, int x, int y) const
    {
        return picture.value<QImage>().pixelColor(x, y);
    }
    // The files in the documents folder, where bot files are written, oldest first.
    Q_INVOKABLE QStringList documents() const
    {
        const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        return folder.entryList(QDir::Files, QDir::Time | QDir::Reversed);
    }
    Q_INVOKABLE void clearDocuments() const
    {
        QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
    }
    Q_INVOKABLE QSize pictureSize(const QVariant &picture) const
    {
        return picture.value<QImage>().size();
    }
    Q_INVOKABLE void setFirstUseDone(bool done) const { keys::firstUseCommands().setValue(done); }
    Q_INVOKABLE bool firstUseDone() const { return keys::firstUseCommands().value(); }
    Q_INVOKABLE void setRelayMode(bool relay) const { useAzureAPIKey().setValue(relay); }
    Q_INVOKABLE bool relayMode() const { return useAzureAPIKey().value(); }
    // Own-key mode towards a port where nothing listens: a message fails at once, offline.
    Q_INVOKABLE void sendNowhere() const
    {
        useAzureAPIKey().setValue(false);
        customHostKey().setValue(QStringLiteral("http://127.0.0.1:9"));
    }
    // Own-key mode towards the public API, where a key is needed.
    Q_INVOKABLE void sendToThePublicApi() const
    {
        useAzureAPIKey().setValue(false);
        customHostKey().reset();
    }
    // The folder is made here: on a fresh build no test may have made it yet.
    Q_INVOKABLE QString screenshotPath(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        return QStringLiteral(SCREENSHOT_FOLDER "/") + name + QStringLiteral(".png");
    }
    Q_INVOKABLE void setApiKey(const QString &key) const
    {
        keys::openAiApiKey().setValue(key.isEmpty() ? std::nullopt : std::optional(key));
    }
    Q_INVOKABLE QString basePrompt(const QString &botId) const
    {
        const auto id = StoreObjectId::fromUri(botId);
        return id ? m_store->bot(*id).value().basePrompt : QString();
    }
    Q_INVOKABLE QString storedTitle(const QString &botId) const
    {
        const auto id = StoreObjectId::fromUri(botId);
        return id ? m_store->bot(*id).value().title.value_or(QString()) : QString();
    }
    Q_INVOKABLE int storedPairs(const QString &botId) const
    {
        const auto id = StoreObjectId::fromUri(botId);
        return id ? int(m_store->bot(*id)
                            .value()
                            .conversationPairs.value_or(QList<UserChatGPTPair>())
                            .size())
                  : -1;
    }

    // An input method starting, and then committing, a composition in the focused editor.
    Q_INVOKABLE void compose(const QString &preedit) const
    {
        QInputMethodEvent event(preedit, {});
        sendToFocus(event);
    }
    Q_INVOKABLE void commit(const QString &text) const
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        sendToFocus(event);
    }

    // Frames the window draws from now on. Counted where they are drawn, which may be the
    // render thread, where no script may run.
    Q_INVOKABLE void countFrames(QQuickWindow *window)
    {
        QObject::disconnect(m_frameCounting);
        m_frames = 0;
        if (window)
            m_frameCounting = QObject::connect(
                window, &QQuickWindow::frameSwapped, this, [this] { ++m_frames; },
                Qt::DirectConnection);
    }
    Q_INVOKABLE int framesCounted() const { return m_frames; }

private:
    static void sendToFocus(QInputMethodEvent &event)
    {
        if (QObject *focus = QGuiApplication::focusObject())
            QCoreApplication::sendEvent(focus, &event);
    }

    CoreDataStack *m_store;
    QMetaObject::Connection m_frameCounting;
    std::atomic<int> m_frames = 0;
};

} // namespace quillora::test
