/*
 * Turns catalogue entries into unsaved bots. A robot passes through createBot with a single system
 * message and then gets its phrases and greeting, while a gallery app passes through makeChatBot,
 * which adds the dated base prompt and the default request.
 */
#include "bots/catalogue_bots.h"

#include "bots/bot_file.h"
#include "bots/default_requests.h"
#include "foundation/settings_keys.h"

namespace quillora {

Bot makeBot(const GPTRobot &robot, BotAPIType apiType, const std::optional<QString> &prompt)
{
    Bot bot = createBot(apiType, robot.Name,
        QList<ChatMessage> {ChatMessage(ChatMessage::Role::system, prompt.value_or(robot.Prompt))});
    bot.commonWords = robot.commonWords();
    bot.extra = BotExtra {robot.Greeting};
    return bot;
}

Bot makeBot(const GPTListApp &app)
{
    QList<UserCommonWord> words;
    // Taken once, so the phrases of one app share the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const GPTListApp::AppWords &w : app.commonWords.value_or(QList<GPTListApp::AppWords>()))
        words.append({WrappedID::makeUuid(), w.displayName.value_or(QString()),
            w.content.value_or(QString()), now});
    return makeChatBot(app.name,
        {ChatMessage(ChatMessage::Role::system, app.prompt.value_or(QString()))}, words, true,
        qint64(keys::defaultContextNum().value()));
}

} // namespace quillora
