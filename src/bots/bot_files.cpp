/*
 * Turns the ids and file URLs of the screens into arguments for the free export and import
 * functions and packs their outcome into one result value. A result starts out as not ok: a
 * failing step returns early through failure() with the text to show, and ok is set together with
 * the path or bot id only once the work has succeeded. Both directions reach the bots through
 * store().
 */
#include "bots/bot_files.h"

#include "bots/bot_file.h"
#include "store/core_data_stack.h"
#include "store/store_object_id.h"

namespace quillora {

BotFileResult BotFileResult::failure(const QString &error)
{
    BotFileResult result;
    result.error = error;
    return result;
}

BotFiles::BotFiles(CoreDataStack *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

CoreDataStack &BotFiles::store() const
{
    // Chosen at each call, so an object without its own store does not touch the shared one when
    // it is constructed.
    return m_store ? *m_store : CoreDataStack::shared();
}

QString BotFiles::suffix()
{
    return QString::fromLatin1(kBotFileSuffix);
}

QString BotFiles::mimeType()
{
    return QString::fromLatin1(kBotFileMimeType);
}

QString BotFiles::fileName(const QString &title) const
{
    return botFileBaseName(title) + u'.' + suffix();
}

BotFileResult BotFiles::exportBot(const QString &botId, const QUrl &folder, bool replace) const
{
    // Ids reach QML as store addresses, or as the bot's own identifier before it is stored.
    const auto objectId = StoreObjectId::fromUri(botId);
    const StoreResult<Bot> bot = store().bot(objectId ? WrappedID(*objectId) : WrappedID(botId));
    if (!bot)
        return BotFileResult::failure(bot.error().message);
    // A default QUrl is not local; its empty path is what the export reads as the Documents
    // folder.
    const QString folderPath = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    // The namespace is needed: inside this class a plain exportBot would name the member and hide
    // the free function.
    const BotExport written = quillora::exportBot(
        bot.value(), folderPath, replace ? ExistingBotFile::Replace : ExistingBotFile::KeepBoth);
    if (!written.ok())
        return BotFileResult::failure(written.error);
    BotFileResult result;
    result.ok = true;
    result.filePath = *written.filePath;
    return result;
}

BotFileResult BotFiles::importFile(const QUrl &file, const QString &listKey) const
{
    // Only a file on this machine is read; any other address names no file.
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    const BotImport imported = importBotFile(path, BotType::fromKey(listKey), &store());
    if (!imported.ok())
        return BotFileResult::failure(imported.message);
    BotFileResult result;
    result.ok = true;
    result.botId = imported.bot->idString();
    return result;
}

} // namespace quillora
