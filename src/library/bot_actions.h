#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class CoreDataStack;
class ThreeStore;

// What the cards of the conversation list and the template grid do to a stored bot, named by
// its id text: delete it, copy a template, write its bot file for sharing. They work on the
// window's selection state and its store; a refusal reaches the user as a banner with the
// store's (or the file's) own text.
class BotActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BotActions(QObject *parent = nullptr);
    // Over another selection state (tests); its store is the one changed.
    explicit BotActions(ThreeStore *selection, QObject *parent = nullptr);

    // Deletes the bot; the detail column closes when it shows that bot. An empty id does
    // nothing. Answers whether the bot was deleted.
    Q_INVOKABLE bool deleteBot(const QString &botId);
    // Stores a copy of the template as a new template and opens the copy's detail. Answers
    // the copy's id, empty when nothing was stored.
    Q_INVOKABLE QString duplicateTemplate(const QString &botId);
    // Writes the whole bot into Documents as "<title>.gpt" ("<title> 2.gpt" beside another
    // bot's file of that name) and answers the file's URL, empty when it could not.
    Q_INVOKABLE QUrl writeBotFile(const QString &botId);

Q_SIGNALS:
    void noticeShown(const QString &title);

private:
    [[nodiscard]] ThreeStore &selection() const;
    [[nodiscard]] CoreDataStack &store() const;
    void notice(const QString &title);

    ThreeStore *m_selection = nullptr;
};

} // namespace quillora
