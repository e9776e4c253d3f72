/*
 * Turns bots into JSON files and back, treating a file's contents as outside text. An import runs
 * from importBotFile through importBot to readBotFile, which decodes the JSON, gives new
 * identifiers, rebuilds the stored request and drops image addresses that are not allowed; the
 * result then goes into the store. An export derives the file name from the title, settles what
 * happens to an existing file and writes the bytes. Both report failure as a message in their
 * result. GPTFile converts between text and bot on its own, without readBotFile, and its read
 * throws instead.
 */
#include "bots/bot_file.h"

#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "bots/logging.h"
#include "foundation/runtime.h"
#include "foundation/settings_keys.h"
#include "modelapi/json_io.h"
#include "modelapi/stored_request.h"
#include "store/core_data_stack.h"
#include "store/record_coding.h"

#include "json/record.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

namespace quillora {

namespace {

QString untitled()
{
    return QCoreApplication::translate("BotFile", "未命名");
}

// A missing list stays missing, while a list that loses all its addresses comes back empty, so the
// two cases remain distinct.
std::optional<QStringList> allowedImages(const std::optional<QStringList> &images)
{
    if (!images)
        return std::nullopt;
    QStringList kept;
    for (const QString &address : *images) {
        if (isAllowedImageAddress(address))
            kept << address;
    }
    return kept;
}

// Works on its own copy of the messages. Only image parts with a refused address go; text parts
// stay, and a message that loses every part still keeps its place in the list.
QList<ChatMessage> withAllowedImages(QList<ChatMessage> messages)
{
    for (ChatMessage &m : messages) {
        if (!m.content)
            continue;
        m.content->removeIf([](const ChatMessage::Content &part) {
            const ChatMessage::ImageUrl *image = part.imageUrlValue();
            return image && !isAllowedImageAddress(image->url);
        });
    }
    return messages;
}

// Keeps only the typed body; scheme, host and path become the request type's own.
std::optional<QString> rebuiltStoredRequest(const Bot &bot)
{
    const std::optional<StoredRequest> stored = storedRequest(bot);
    if (!stored)
        return std::nullopt;
    if (bot.apiType == BotAPIType::chatgpt) {
        std::optional<CreateChatRequest> request = chatRequest(*stored);
        if (!request || !request->bodyData)
            return std::nullopt;
        ChatRequestBody body = *request->bodyData;
        body.messages = withAllowedImages(body.messages);
        // A body that cannot be turned into JSON counts as no request, so readBotFile falls back
        // to the default one instead of letting the exception out.
        try {
            return jsonText(StoredRequest::fromRequest(CreateChatRequest::fromBody(body)));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    if (bot.apiType == BotAPIType::completions) {
        const std::optional<CreateCompletionRequest> request = completionRequest(*stored);
        if (!request || !request->bodyData)
            return std::nullopt;
        return jsonText(StoredRequest::fromRequest(*request));
    }
    // The other API types have no typed body to rebuild here, so readBotFile gives them their
    // default request whatever the file held.
    return std::nullopt;
}

// Compares sizes first, so a file of another length is never read. A file that cannot be opened
// counts as different.
bool sameContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

} // namespace

// A given message list is used even when it is empty; only a missing one brings in the type's
// initial prompts. The identifier and the date come from the same moment.
Bot createBot(BotAPIType apiType, const std::optional<QString> &title,
    const std::optional<QList<ChatMessage>> &messages)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString basePrompt;
    if (messages)
        basePrompt = messagesJsonText(*messages);
    else
        basePrompt = getInitialBasePrompts(apiType).value_or(QString());
    return Bot(makeTimeIdentifier(now), title, false, apiType, defaultStoredRequest(apiType),
        basePrompt, QList<UserChatGPTPair>(), QList<UserCommonWord>(), now, true,
        qint64(keys::defaultContextNum().value()));
}

// Makes a title usable as one file name, without the suffix. For example " ../notes " has its
// slash replaced and its ends trimmed, giving ".._notes", and then loses the leading dots, giving
// "_notes". A title with nothing left becomes the untitled name.
QString botFileBaseName(const std::optional<QString> &title)
{
    QString name;
    for (const QChar c : title.value_or(QString())) {
        // Control and format characters are dropped because they are invisible or, like direction
        // marks, change how the name reads. Surrogate halves fall in a category of their own, so
        // an emoji passes as a whole pair.
        const QChar::Category category = c.category();
        if (c == u'/' || c == u'\\' || c == u':')
            name += u'_';
        else if (category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        else
            name += c;
    }
    name = name.trimmed();
    // A leading dot hides the file; only dots would name the folder or its parent.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name = name.trimmed();
    // Two limits apply, characters first and bytes after. A Chinese character takes three bytes in
    // UTF-8, so the 200 bytes below hold 66 of them.
    if (characterCount(name) > kMaxFileTitleLength)
        name = substringLength(name, 0, kMaxFileTitleLength).trimmed();
    // File systems count bytes: keep well under 255 with the suffix and a number.
    while (name.toUtf8().size() > 200)
        name = substringLength(name, 0, characterCount(name) - 1);
    if (name.isEmpty())
        return untitled();
    return name;
}

QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a folder that does not exist yet. The result of mkpath is not looked at
    // here; exportBot checks that the folder exists.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

BotExport exportBot(const Bot &bot, const QString &folderPath, ExistingBotFile existing)
{
    const QString folder = folderPath.isEmpty() ? documentsFolder() : folderPath;
    if (folder.isEmpty())
        return {std::nullopt, QCoreApplication::translate("BotFile", "找不到文稿文件夹")};
    const QDir dir(folder);
    if (!dir.exists())
        return {std::nullopt, QCoreApplication::translate("BotFile", "找不到文稿文件夹")};

    const QByteArray bytes = bot.toJsonBytes();
    const QString base = botFileBaseName(bot.title);
    const QString suffix = u'.' + QLatin1String(kBotFileSuffix);
    QString path = dir.filePath(base + suffix);
    // A file with the same bytes is reused, so exporting an unchanged bot twice leaves one file.
    // With a choice other than KeepBoth the path stays, and a differing file there is replaced.
    if (QFileInfo::exists(path) && !sameContents(path, bytes)
        && existing == ExistingBotFile::KeepBoth) {
        // Stops at the first name that is free or already holds these bytes: if "Plan" and "Plan
        // 2" hold other bots, this one becomes "Plan 3".
        for (int n = 2;; ++n) {
            path = dir.filePath(base + QStringLiteral(" %1").arg(n) + suffix);
            if (!QFileInfo::exists(path) || sameContents(path, bytes))
                break;
        }
    }
    // The name is one component, so the file can only land directly in the folder.
    if (QFileInfo(path).absoluteDir().canonicalPath() != dir.canonicalPath())
        return {std::nullopt, QCoreApplication::translate("BotFile", "文件名无效")};
    if (QFileInfo::exists(path) && sameContents(path, bytes))
        return {path, {}};

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves an existing file as it was. The order of the conditions keeps commit from
    // running after such a write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcBots).noquote() << file.errorString();
        return {std::nullopt, file.errorString()};
    }
    return {path, {}};
}

bool isAllowedImageAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return address.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
}

// Returns a bot ready for the store, or nothing with the reason in `message`, which is written
// only on refusal and may be null. The size is checked before parsing, so an oversized file costs
// no decoding.
std::optional<Bot> readBotFile(const QByteArray &bytes, QString *message)
{
    const auto refuse = [message](const QString &text) -> std::optional<Bot> {
        if (message)
            *message = text;
        qCInfo(lcBots).noquote() << "bot file refused:" << text;
        return std::nullopt;
    };
    if (bytes.size() > kMaxBotFileBytes)
        return refuse(QCoreApplication::translate("BotFile", "机器人文件太大，无法导入"));
    std::optional<QJsonObject> parsed = jsonio::parseObject(bytes);
    if (!parsed)
        return refuse(QCoreApplication::translate("BotFile", "不是有效的机器人文件"));

    QJsonObject object = std::move(*parsed);
    // Defaults alone are no bot: the file must say what kind of bot it is and what it says.
    if (!object.contains(QStringLiteral("apiType"))
        || !object.contains(QStringLiteral("basePrompt")))
        return refuse(QCoreApplication::translate("BotFile", "机器人文件缺少必要的内容"));
    // The file's identifier is never used; a fresh one also spares a malformed one.
    object.insert(QStringLiteral("id"), WrappedID::makeUuid().toJson());
    json::DecodeResult<Bot> decoded = json::decode<Bot>(object);
    if (!decoded) {
        qCInfo(lcBots).noquote() << "bot file does not decode:"
                                 << (decoded.error ? decoded.error->message : QString());
        return refuse(QCoreApplication::translate("BotFile", "不是有效的机器人文件"));
    }

    Bot bot = *decoded;
    bot.id = WrappedID::makeUuid();
    // A file without a usable request gets its type's default one, or every call would fail.
    std::optional<QString> request = rebuiltStoredRequest(bot);
    if (!request)
        request = defaultStoredRequest(bot.apiType);
    // Rebuilt or default, this replaces the request text that came with the file, so that text is
    // not stored as it was.
    bot.setStoredRequestEncodeString(request);
    // For this type the base prompt is a message list beside the stored request, so its pictures
    // need filtering as well.
    if (bot.apiType == BotAPIType::chatgpt) {
        if (const auto base = basePromptMessages(bot))
            bot.basePrompt = messagesJsonText(withAllowedImages(*base));
    }
    // New identifiers keep a second import of the same file from sharing them with the first, or
    // with the conversation it was exported from.
    if (bot.conversationPairs) {
        for (UserChatGPTPair &pair : *bot.conversationPairs) {
            pair.id = WrappedID::makeUuid();
            pair.userImages = allowedImages(pair.userImages);
            pair.gptImages = allowedImages(pair.gptImages);
        }
    }
    if (bot.commonWords) {
        for (UserCommonWord &word : *bot.commonWords)
            word.id = WrappedID::makeUuid();
    }
    return bot;
}

// Without a store the bot goes into the shared one. On success the result holds the bot as the
// store returned it, not the one read from the file.
BotImport importBot(const QByteArray &bytes, const BotType &type, CoreDataStack *store)
{
    QString message;
    const std::optional<Bot> bot = readBotFile(bytes, &message);
    if (!bot)
        return {std::nullopt, message};
    CoreDataStack &target = store ? *store : CoreDataStack::shared();
    const StoreResult<Bot> inserted = target.insertBot(*bot, type);
    if (!inserted) {
        qCWarning(lcBots).noquote() << "imported bot not stored:" << inserted.error().message;
        return {std::nullopt,
            QCoreApplication::translate("BotFile", "导入失败：") + inserted.error().message};
    }
    return {inserted.value(), {}};
}

BotImport importBotFile(const QString &path, const BotType &type, CoreDataStack *store)
{
    QFile file(path);
    // The check for a regular file comes before opening, since opening a pipe could wait for a
    // writer.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {std::nullopt, QCoreApplication::translate("BotFile", "无法读取文件")};
    if (file.size() > kMaxBotFileBytes)
        return {std::nullopt, QCoreApplication::translate("BotFile", "机器人文件太大，无法导入")};
    // Reads at most one byte past the limit. If the file grew after the size check, or its size
    // was reported too small, that extra byte makes readBotFile refuse it.
    return importBot(file.read(kMaxBotFileBytes + 1), type, store);
}

// Throws for empty or undecodable contents, whereas fromJsonString returns a GPTFile without a
// bot.
GPTFile GPTFile::read(const QByteArray &contents)
{
    if (contents.isEmpty())
        throw std::runtime_error("The file is empty or could not be read.");
    json::DecodeResult<Bot> decoded = decodeStoredRecord<Bot>(contents);
    if (!decoded)
        throw std::runtime_error(
            decoded.error ? decoded.error->message.toStdString() : "not a bot");
    return {*decoded};
}

// Keeps an identifier that the text already has and makes one only when it is missing, unlike
// readBotFile, which replaces it every time.
GPTFile GPTFile::fromJsonString(const QString &json)
{
    std::optional<QJsonObject> parsed = jsonio::parseObject(json.toUtf8());
    if (!parsed)
        return {};
    QJsonObject object = std::move(*parsed);
    // A missing identifier is no reason to lose the bot.
    if (!object.contains(QStringLiteral("id")))
        object.insert(QStringLiteral("id"), WrappedID::makeUuid().toJson());
    json::DecodeResult<Bot> decoded = json::decode<Bot>(object);
    if (!decoded) {
        qCDebug(lcBots).noquote() << "bot text does not decode:"
                                  << (decoded.error ? decoded.error->message : QString());
        return {};
    }
    return {*decoded};
}

QByteArray GPTFile::write() const
{
    // Without a bot the output is the JSON literal null, so the file still holds valid JSON and
    // not zero bytes.
    return bot ? bot->toJsonBytes() : QByteArrayLiteral("null");
}

} // namespace quillora
