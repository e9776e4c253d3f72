#pragma once

#include "modelapi/chat_message.h"
#include "store/bot.h"
#include "store/bot_type.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillora {

class CoreDataStack;

// --- Making a bot

// A new bot of the type (not stored): identifier and time stamp from now, context on with the
// "defaultContextNum" count, the type's default request, and as base prompt the given messages
// as JSON text, else the type's initial base prompt, else the empty text.
[[nodiscard]] Bot createBot(BotAPIType apiType, const std::optional<QString> &title = std::nullopt,
    const std::optional<QList<ChatMessage>> &messages = std::nullopt);

// --- ".gpt" bot files

// The shared-mime-info type of bot files.
inline constexpr auto kBotFileMimeType = "application/x-quillora-gpt";
inline constexpr auto kBotFileSuffix = "gpt";
// Larger files are not read: a bot file is a conversation, not an archive.
inline constexpr qint64 kMaxBotFileBytes = 16 * 1024 * 1024;
// Longest title part of a file name, in characters (the suffix and a number come on top).
inline constexpr qsizetype kMaxFileTitleLength = 80;

// The title as one safe file-name component without suffix: separators and control
// characters replaced, leading dots and surrounding spaces removed, bounded length, "未命名"
// when nothing is left.
[[nodiscard]] QString botFileBaseName(const std::optional<QString> &title);

// The user's Documents folder (created when missing).
[[nodiscard]] QString documentsFolder();

// What an export does when a different file of that name is already there.
enum class ExistingBotFile {
    KeepBoth, // write "<title> 2.gpt" (the next free number)
    Replace, // the user agreed to replace it
};

struct BotExport
{
    std::optional<QString> filePath; // the file written (or the identical one already there)
    QString error; // why there is none
    [[nodiscard]] bool ok() const { return filePath.has_value(); }
};

// Writes the bot's JSON atomically into the folder (Documents when empty). Only ever one
// component below the folder; a file of the same name with the same contents is reused.
// Pass the whole record (CoreDataStack::bot()): list summaries carry no exchanges or phrases.
[[nodiscard]] BotExport exportBot(const Bot &bot, const QString &folder = {},
    ExistingBotFile existing = ExistingBotFile::KeepBoth);

struct BotImport
{
    std::optional<Bot> bot; // the stored bot
    QString message; // a user-facing text when nothing was stored
    [[nodiscard]] bool ok() const { return bot.has_value(); }
};

// The bot a file holds, made safe to store: it gets a fresh identifier; its stored request is
// rebuilt from the body alone (where requests go stays the settings' choice); image addresses
// other than http(s) and data URLs are dropped. A document without the fields a bot needs is
// refused with a message.
[[nodiscard]] std::optional<Bot> readBotFile(const QByteArray &bytes, QString *message = nullptr);
// readBotFile(), then stored in the list the type names.
BotImport importBot(const QByteArray &bytes, const BotType &type, CoreDataStack *store = nullptr);
BotImport importBotFile(const QString &path, const BotType &type, CoreDataStack *store = nullptr);

// http(s) with a host, or a data URL of an image.
[[nodiscard]] bool isAllowedImageAddress(const QString &address);

// The document form: its read is strict (errors are reported), its write the bot's JSON
// (the literal null without a bot).
struct GPTFile
{
    std::optional<Bot> bot;

    // Throws std::runtime_error for empty contents or a document that is not a bot.
    [[nodiscard]] static GPTFile read(const QByteArray &contents);
    // The lenient reading; no bot when it does not decode.
    [[nodiscard]] static GPTFile fromJsonString(const QString &json);
    [[nodiscard]] QByteArray write() const;
};

} // namespace quillora
