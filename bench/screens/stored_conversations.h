#pragma once

// The conversations the screen benches open, stored in the program's store.
#include "bots/default_requests.h"
#include "store/core_data_stack.h"

#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

namespace quillora::bench {

// The messages of the long conversation; QUILLORA_BENCH_MESSAGES overrides the count for a
// quick look (or a run under callgrind).
inline int benchMessages()
{
    const int given = qEnvironmentVariableIntValue("QUILLORA_BENCH_MESSAGES");
    return given > 0 ? given : 10000;
}

// Runs the event loop for a while, as an idle window sits in it.
inline void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A stored conversation of these exchanges, each answer with its usage line.
inline QString conversationWith(const QList<QPair<QString, QString>> &exchanges,
    const QString &title = QStringLiteral("长对话"))
{
    CoreDataStack &store = CoreDataStack::shared();
    const Bot bot
        = store.insertBot(makeChatBot(title, {}, {}, true, 3), BotType::conversaion()).value();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-exchanges.size());
    int i = 0;
    for (const auto &[question, answer] : exchanges) {
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = question;
        pair.gpt = answer;
        pair.timestamp = start.addSecs(i++);
        pair.resSuccess = true;
        pair.coreUsage
            = UserChatCoreUsage {WrappedID(), 20, 40, 60, QStringLiteral("gpt-3.5-turbo")};
        if (!store.insertChatPair(pair, bot.id))
            qFatal("pair not stored");
    }
    return bot.idString();
}

// A conversation of short answers with a little Markdown, each row a little taller than one line.
inline QString storedConversation(int messages, const QString &title = QStringLiteral("长对话"))
{
    QList<QPair<QString, QString>> exchanges;
    exchanges.reserve(messages);
    for (int i = 0; i < messages; ++i)
        exchanges << qMakePair(QStringLiteral("第 %1 个问题：这一段说的是什么？").arg(i),
            QStringLiteral(
                "这是第 %1 个回答。它有 **粗体**、`代码` 和两段文字。\n\n第二段稍长一些，"
                "好让每一行的高度不同。")
                .arg(i));
    return conversationWith(exchanges, title);
}

} // namespace quillora::bench
