#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class CoreDataStack;

// How an export or import went, for the screen that started it.
struct BotFileResult
{
    Q_GADGET
    QML_VALUE_TYPE(botFileResult)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QString filePath MEMBER filePath)
    Q_PROPERTY(QString botId MEMBER botId)
    Q_PROPERTY(QString error MEMBER error)

public:
    bool ok = false;
    QString filePath; // the file written (export)
    QString botId; // the stored bot (import)
    QString error; // a user-facing text when it failed

    [[nodiscard]] static BotFileResult failure(const QString &error);
    friend bool operator==(const BotFileResult &, const BotFileResult &) = default;
};

// ".gpt" bot files for the screens: export a stored bot, import a file into a list. The work
// is the bots module's; this only turns the screens' ids and file URLs into its arguments.
class BotFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString suffix READ suffix CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)

public:
    // Over the given store; without one, CoreDataStack::shared().
    explicit BotFiles(CoreDataStack *store = nullptr, QObject *parent = nullptr);

    [[nodiscard]] static QString suffix();
    [[nodiscard]] static QString mimeType();

    // The file name an export of a bot with this title gets, for a save dialog.
    Q_INVOKABLE [[nodiscard]] QString fileName(const QString &title) const;
    // Writes the whole stored bot into the folder (Documents when empty). Without replace, a
    // different file of that name is kept and the bot gets the next free number.
    Q_INVOKABLE [[nodiscard]] quillora::BotFileResult exportBot(
        const QString &botId, const QUrl &folder = {}, bool replace = false) const;
    // Stores the bot a local file holds in the list the key names ("conversaion", "templet",
    // "star" or a group's title).
    Q_INVOKABLE [[nodiscard]] quillora::BotFileResult importFile(
        const QUrl &file, const QString &listKey) const;

private:
    [[nodiscard]] CoreDataStack &store() const;

    CoreDataStack *m_store;
};

} // namespace quillora
