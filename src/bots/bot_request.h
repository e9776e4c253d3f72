#pragma once

#include "modelapi/chat_request.h"
#include "modelapi/completion.h"
#include "modelapi/json_io.h"
#include "modelapi/model.h"
#include "modelapi/stored_request.h"
#include "store/bot.h"

#include <QMap>
#include <optional>

namespace quillora {

// --- Models per API type

// The catalogue model with exactly this identifier (case-sensitive, untrimmed).
[[nodiscard]] std::optional<Model::GPT3> modelFromName(const QString &name);
// The model a bot of this type talks to when nothing else names one.
[[nodiscard]] Model::GPT3 defaultGPT3Model(BotAPIType type);
// The models the pickers offer for this type, in display order.
[[nodiscard]] QList<Model::GPT3> gpt3Models(BotAPIType type);
// The model a new or unreadable request of this type uses: the "defaultGPTModelName" setting
// when it names one of the type's own models, otherwise the type's default. A completion bot
// thus never inherits a chat model from the setting.
[[nodiscard]] Model::GPT3 settingsModel(BotAPIType type);

// --- Reading a bot's stored request (none of these throws; they answer nothing instead)

// A bot's stored body comes from this program's writer, from the parameter editor (every value
// a text) or from an imported bot file (either key form), and its base prompt may hold entries
// that are no message: they are read through the body's field table with every adaptation.
inline constexpr json::Adaptations kStoredBodyAdaptations {.wireKeys = true,
    .numberTexts = true,
    .textAsList = true,
    .textOnlyFromValues = true,
    .dropUnreadableEntries = true};

// The stored form read leniently from its JSON text: missing members take their defaults.
[[nodiscard]] std::optional<StoredRequest> decodeStoredRequest(const QString &text);
[[nodiscard]] std::optional<StoredRequest> decodeStoredRequest(const QByteArray &utf8);
[[nodiscard]] std::optional<StoredRequest> storedRequest(const Bot &bot);
// The typed request rebuilt from the stored body alone: it always carries its own type's
// method and path, whatever the stored scheme, host and path say.
[[nodiscard]] std::optional<CreateChatRequest> chatRequest(const StoredRequest &stored);
[[nodiscard]] std::optional<CreateCompletionRequest> completionRequest(const StoredRequest &stored);
[[nodiscard]] std::optional<QList<ChatMessage>> storedChatMessages(const Bot &bot);
[[nodiscard]] std::optional<QString> completionPromptText(const Bot &bot);
[[nodiscard]] std::optional<QString> jsonText(const StoredRequest &stored);
// A chat bot's base prompt as its message list; nothing when it is no such list.
[[nodiscard]] std::optional<QList<ChatMessage>> basePromptMessages(const Bot &bot);
// A completion bot: one system message of the whole prompt; a chat bot: its base messages;
// anything else: none.
[[nodiscard]] QList<ChatMessage> requestBaseMessages(const Bot &bot);

// --- The body as a flat table of texts (what the bot editor shows)

using BodyParameters = QMap<QString, QString>;

// Texts stay, Booleans become "1"/"0", arrays their compact JSON, other values their
// printed form ("0.6", "1024"; objects their compact JSON, null "null").
[[nodiscard]] BodyParameters stringifyParameters(const QJsonObject &object);
[[nodiscard]] BodyParameters bodyParameters(const StoredRequest &stored);
[[nodiscard]] BodyParameters bodyParameters(const Bot &bot);
// Rebuilds the body of the type from the table (texts read back as typed values); a type
// without a typed body, or a table that does not rebuild, leaves no body.
void setBodyParameters(StoredRequest &stored, const BodyParameters &table, BotAPIType type);
// Replaces one existing value (a key the body lacks is not added) and rebuilds.
void setBodyParameter(
    StoredRequest &stored, const QString &key, const QString &value, BotAPIType type);

// These change the bot value only (its request text is assigned, which tells the model cache
// of a stored bot); the caller saves it.
void replaceBodyParameters(Bot &bot, const BodyParameters &table);
void updateStoredRequest(Bot &bot, const QString &key, const QString &value);
// Takes the messages of the given exchanges out of a chat bot's stored message list. Each
// exchange removes its own user message and the answer that follows it, once, matched on
// the whole content (texts and images); another exchange that merely has the same words
// keeps its messages.
void removeMessages(Bot &bot, const QList<UserChatGPTPair> &pairs);

// --- Small helpers

// The user message (text, then its images) and the answer message of one exchange.
[[nodiscard]] QList<ChatMessage> chatMessages(const UserChatGPTPair &pair);
[[nodiscard]] QList<ChatMessage> chatMessages(const QList<UserChatGPTPair> &pairs);
[[nodiscard]] qint64 totalContentLength(const QList<ChatMessage> &messages);
// Flips the context flag when it is set; an unset flag stays unset.
void toggleContext(Bot &bot);

// The detail of a reading error and the whole text: description followed by the detail.
[[nodiscard]] QString detailDescription(const JsonReadError &error);
[[nodiscard]] QString fullDescription(const JsonReadError &error);

// The compact JSON text of a message list in its stored form.
[[nodiscard]] QString messagesJsonText(const QList<ChatMessage> &messages);

} // namespace quillora
