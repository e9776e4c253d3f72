/*
 * Reads and edits the request text a bot is stored with, which has two layers of JSON: an outer
 * object with method and address parts, and in it a body that is itself kept as JSON text. Readers
 * decode one layer after the other and give up with an empty answer at the first that fails.
 * Editors go the other way: they flatten the body into a table of texts, change it, rebuild the
 * typed body from it and assign the whole text to the bot. Model defaults and message conversions
 * used along the way live here too.
 */
#include "bots/bot_request.h"

#include "bots/logging.h"
#include "foundation/settings_keys.h"
#include "modelapi/json_io.h"
#include "modelapi/model_api_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

namespace {

using G = Model::GPT3;

// One table for every place that needs a default, indexed by the API type's position.
constexpr std::array<G, 8> kDefaultModels = {
    G::gpt3_5Turbo,
    G::ada,
    G::textDavinci003,
    G::textDavinciEdit001,
    G::curie,
    G::textEmbeddingAda001,
    G::babbage,
    G::textEmbeddingAda001,
};

// Qt keeps the keys of a JSON object sorted, so equal objects give the same text whatever order
// they were filled in.
QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compactText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Writes the stored request back into the bot; an encoding that fails changes nothing.
void assignStoredRequest(Bot &bot, const StoredRequest &stored)
{
    bot.setStoredRequestEncodeString(compactText(stored.toJson()));
}

// Only role and content count, part by part and in order. A message without content equals one
// with an empty content list.
bool sameContent(const ChatMessage &a, const ChatMessage &b)
{
    return a.role == b.role
        && a.content.value_or(QList<ChatMessage::Content>())
        == b.content.value_or(QList<ChatMessage::Content>());
}

// The request rebuilt from the stored body alone.
template<class R> std::optional<R> requestOfBody(const StoredRequest &stored)
{
    if (!stored.bodyData)
        return std::nullopt;
    const auto body
        = json::decodeObject<typename R::Body>(stored.bodyData->toUtf8(), kStoredBodyAdaptations);
    if (!body) {
        qCDebug(lcBots).noquote() << QStringLiteral("bot 输出失败:")
                + QStringLiteral("body is not a JSON object");
        return std::nullopt;
    }
    // Building the typed request can throw for a body that decoded well; catching it here lets
    // callers deal with an empty answer alone.
    try {
        R request = R::fromBody(*body);
        qCDebug(lcBots).noquote() << QStringLiteral("bot 输出:")
                + compactText(body->toJson(jsonio::KeyStyle::Stored));
        return request;
    } catch (const ModelApiError &error) {
        qCDebug(lcBots).noquote() << QStringLiteral("bot 输出失败:") + error.message();
        return std::nullopt;
    }
}

// Throws ModelApiError for a value that cannot be sent (a number that is not finite).
template<class Body> std::optional<QString> bodyText(const QJsonObject &object)
{
    // The round trip through the typed body restores the types: a table value "0.6" for a number
    // field is read as the number 0.6 and written back as one.
    const auto body = json::decodeObject<Body>(QJsonValue(object), kStoredBodyAdaptations);
    if (!body)
        return std::nullopt;
    return compactText(body->toJson(jsonio::KeyStyle::Stored));
}

} // namespace

std::optional<Model::GPT3> modelFromName(const QString &name)
{
    return gpt3FromId(name);
}

Model::GPT3 defaultGPT3Model(BotAPIType type)
{
    // The enum's value is the index, so the order of the table must follow the order of the enum,
    // and a new API type needs an entry of its own.
    return kDefaultModels[size_t(type)];
}

QList<Model::GPT3> gpt3Models(BotAPIType type)
{
    // settingsModel() checks against these lists as well, so a model added here also becomes one
    // the setting can choose for that type.
    switch (type) {
    case BotAPIType::chatgpt:
        return {G::gpt3_5Turbo, G::gpt3_5Turbo_16, G::gpt4, G::gpt4_32, G::gpt4_vision};
    case BotAPIType::completions:
        return {G::textDavinci003, G::textDavinci002, G::textDavinci001, G::textCurie001,
            G::textBabbage001, G::davinci, G::curieInstructBeta, G::curie, G::ada, G::babbage};
    default:
        return {};
    }
}

Model::GPT3 settingsModel(BotAPIType type)
{
    const std::optional<G> named = modelFromName(keys::defaultGPTModelName().value());
    // With gpt4 as the setting, a chat bot gets gpt4, but a completion bot does not find it in its
    // list and gets its type's default. Types with an empty list get the default whatever the
    // setting says.
    if (named && gpt3Models(type).contains(*named))
        return *named;
    return defaultGPT3Model(type);
}

std::optional<StoredRequest> decodeStoredRequest(const QString &text)
{
    return decodeStoredRequest(text.toUtf8());
}

std::optional<StoredRequest> decodeStoredRequest(const QByteArray &utf8)
{
    const std::optional<QJsonObject> o = jsonio::parseObject(utf8);
    if (!o) {
        qCDebug(lcBots).noquote() << QStringLiteral("StoredRequest decode 失败:")
                + QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    StoredRequest stored;
    const QJsonValue method = o->value(QStringLiteral("method"));
    if (method.isString()) {
        // Upper-casing lets "post" count as "POST". A missing or unknown method keeps the one a
        // new StoredRequest starts with.
        if (const auto m = httpMethodFromName(method.toString().toUpper()))
            stored.method = *m;
    }
    // A member that is missing or not a text reads as an empty text, not as a failure.
    stored.scheme = o->value(QStringLiteral("scheme")).toString();
    stored.host = o->value(QStringLiteral("host")).toString();
    stored.path = o->value(QStringLiteral("path")).toString();
    // The body may be JSON text or a nested object. The object is turned into text here, so later
    // steps handle one form only; any other kind of value leaves the body as it started.
    const QJsonValue body = o->value(QStringLiteral("bodyData"));
    if (body.isString())
        stored.bodyData = body.toString();
    else if (body.isObject())
        stored.bodyData = compactText(body.toObject());
    return stored;
}

std::optional<StoredRequest> storedRequest(const Bot &bot)
{
    // A null text means the bot has no request, which is no decoding failure and is not logged as
    // one.
    if (bot.storedRequestUtf8().isNull())
        return std::nullopt;
    return decodeStoredRequest(bot.storedRequestUtf8());
}

std::optional<CreateChatRequest> chatRequest(const StoredRequest &stored)
{
    return requestOfBody<CreateChatRequest>(stored);
}

std::optional<CreateCompletionRequest> completionRequest(const StoredRequest &stored)
{
    return requestOfBody<CreateCompletionRequest>(stored);
}

std::optional<QList<ChatMessage>> storedChatMessages(const Bot &bot)
{
    const auto stored = storedRequest(bot);
    if (!stored || !stored->bodyData)
        return std::nullopt;
    // The bot's type is not checked: any stored body is read through the chat table, so callers
    // for which the type matters test it first, as removeMessages() does.
    const auto body
        = json::decodeObject<ChatRequestBody>(stored->bodyData->toUtf8(), kStoredBodyAdaptations);
    if (!body)
        return std::nullopt;
    return body->messages;
}

std::optional<QString> completionPromptText(const Bot &bot)
{
    const auto stored = storedRequest(bot);
    if (!stored || !stored->bodyData)
        return std::nullopt;
    const auto body = json::decodeObject<CompletionRequestBody>(
        stored->bodyData->toUtf8(), kStoredBodyAdaptations);
    // A body may hold several prompts; only the first is answered, and an empty list counts as no
    // prompt.
    if (!body || body->prompts.isEmpty())
        return std::nullopt;
    return body->prompts.first();
}

std::optional<QString> jsonText(const StoredRequest &stored)
{
    return compactText(stored.toJson());
}

std::optional<QList<ChatMessage>> basePromptMessages(const Bot &bot)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bot.basePrompt.toUtf8(), &error);
    // A plain text such as "Be brief" is not JSON and answers nothing. An array that yields no
    // value answers an empty list instead, so the two cases stay apart.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    json::SuperJSONDecoder decoder;
    decoder.adaptations = kStoredBodyAdaptations;
    return decoder.decode<QList<ChatMessage>>(QJsonValue(doc.array()))
        .value.value_or(QList<ChatMessage>());
}

QList<ChatMessage> requestBaseMessages(const Bot &bot)
{
    switch (bot.apiType) {
    case BotAPIType::completions:
        return {ChatMessage(ChatMessage::Role::system, bot.basePrompt)};
    case BotAPIType::chatgpt:
        return basePromptMessages(bot).value_or(QList<ChatMessage>());
    default:
        return {};
    }
}

BodyParameters stringifyParameters(const QJsonObject &object)
{
    BodyParameters table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // For {"stream": true, "n": 2} the table holds "1" and "2". Numbers are printed with the
        // fewest digits that still read back as the same double, so 0.6 becomes "0.6" and editing
        // another field does not shift it.
        const QJsonValue v = it.value();
        QString text;
        if (v.isString())
            text = v.toString();
        else if (v.isBool())
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else if (v.isArray())
            text = compactText(v.toArray());
        else if (v.isDouble())
            text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        else if (v.isObject())
            text = compactText(v.toObject());
        else
            text = QStringLiteral("null");
        table.insert(it.key(), text);
    }
    return table;
}

BodyParameters bodyParameters(const StoredRequest &stored)
{
    if (!stored.bodyData)
        return {};
    const auto object = jsonio::parseObject(stored.bodyData->toUtf8());
    return object ? stringifyParameters(*object) : BodyParameters();
}

BodyParameters bodyParameters(const Bot &bot)
{
    const auto stored = storedRequest(bot);
    return stored ? bodyParameters(*stored) : BodyParameters();
}

void setBodyParameters(StoredRequest &stored, const BodyParameters &table, BotAPIType type)
{
    // Each value goes in as a JSON text, even numbers and lists; bodyText() gives them their types
    // again through the body's field table.
    QJsonObject object;
    for (auto it = table.begin(); it != table.end(); ++it)
        object.insert(it.key(), it.value());
    try {
        if (type == BotAPIType::chatgpt) {
            stored.bodyData = bodyText<ChatRequestBody>(object);
            return;
        }
        if (type == BotAPIType::completions) {
            stored.bodyData = bodyText<CompletionRequestBody>(object);
            return;
        }
    } catch (const ModelApiError &) {
        // A value that cannot be sent (a number that is not finite) leaves no body.
    }
    // Reached by types without a typed body and after a throw. A throw comes before the assignment
    // above, so without this reset the former body would stay as if the table had been accepted.
    stored.bodyData.reset();
}

void setBodyParameter(
    StoredRequest &stored, const QString &key, const QString &value, BotAPIType type)
{
    BodyParameters table = bodyParameters(stored);
    // The body is rebuilt even when the key is missing and the value is ignored, so the call can
    // still rewrite the stored text.
    if (table.contains(key))
        table.insert(key, value);
    setBodyParameters(stored, table, type);
}

void replaceBodyParameters(Bot &bot, const BodyParameters &table)
{
    auto stored = storedRequest(bot);
    if (!stored)
        return;
    // Only the body changes; method, scheme, host and path are carried over from the decoded
    // request.
    setBodyParameters(*stored, table, bot.apiType);
    assignStoredRequest(bot, *stored);
}

void updateStoredRequest(Bot &bot, const QString &key, const QString &value)
{
    auto stored = storedRequest(bot);
    if (!stored)
        return;
    setBodyParameter(*stored, key, value, bot.apiType);
    assignStoredRequest(bot, *stored);
}

void removeMessages(Bot &bot, const QList<UserChatGPTPair> &pairs)
{
    if (bot.apiType != BotAPIType::chatgpt)
        return;
    std::optional<QList<ChatMessage>> messages = storedChatMessages(bot);
    if (messages) {
        for (const UserChatGPTPair &pair : pairs) {
            // Holds exactly two messages, the user's and then the answer, which the indexes 0 and
            // 1 below rely on.
            const QList<ChatMessage> own = chatMessages(pair);
            // The latest occurrence is the exchange's own: the stored list ends with the
            // newest exchange.
            for (qsizetype i = messages->size() - 2; i >= 0; --i) {
                // With S, U, A, U, A stored and one exchange U, A to remove, i starts at 3,
                // matches at once, and S, U, A remain. Starting at size - 2 keeps i + 1 inside the
                // list, and a list of fewer than two messages skips the loop because the index is
                // signed.
                if (sameContent((*messages)[i], own[0])
                    && sameContent((*messages)[i + 1], own[1])) {
                    messages->remove(i, 2);
                    // Leaving after the first match takes out one occurrence per exchange; a
                    // second equal exchange in the argument removes the next older one.
                    break;
                }
            }
        }
    }
    const auto stored = storedRequest(bot);
    if (!stored)
        return;
    BodyParameters table = bodyParameters(*stored);
    // The list goes in as JSON text, the form arrays have in this table. When the messages could
    // not be read, the table keeps what the body held.
    if (messages)
        table.insert(QStringLiteral("messages"), messagesJsonText(*messages));
    replaceBodyParameters(bot, table);
}

QList<ChatMessage> chatMessages(const UserChatGPTPair &pair)
{
    auto message = [](ChatMessage::Role role, const QString &text,
                       const std::optional<QStringList> &images) {
        // The text part comes first, even when it is empty, followed by the images in their order.
        // removeMessages() compares these lists part by part, so a change to this layout would
        // stop it from finding messages stored with the former one.
        QList<ChatMessage::Content> parts {ChatMessage::Content::text(text)};
        for (const QString &url : images.value_or(QStringList()))
            parts.append(ChatMessage::Content::imageUrl({url, std::nullopt}));
        return ChatMessage(role, parts);
    };
    return {message(ChatMessage::Role::user, pair.user, pair.userImages),
        message(ChatMessage::Role::assistant, pair.gpt, pair.gptImages)};
}

QList<ChatMessage> chatMessages(const QList<UserChatGPTPair> &pairs)
{
    QList<ChatMessage> out;
    out.reserve(pairs.size() * 2);
    for (const UserChatGPTPair &pair : pairs)
        out.append(chatMessages(pair));
    return out;
}

qint64 totalContentLength(const QList<ChatMessage> &messages)
{
    qint64 total = 0;
    for (const ChatMessage &m : messages)
        total += m.contentLength();
    return total;
}

void toggleContext(Bot &bot)
{
    // The star in the negation matters: without it, the test would be whether the flag is set, not
    // what it holds.
    if (bot.accompanyWithContext)
        bot.accompanyWithContext = !*bot.accompanyWithContext;
}

QString detailDescription(const JsonReadError &error)
{
    // An error without a description of its own falls back to its what() text.
    if (!error.description().isEmpty())
        return error.description();
    return QString::fromUtf8(error.what());
}

QString fullDescription(const JsonReadError &error)
{
    return QString::fromUtf8(error.what()) + detailDescription(error);
}

QString messagesJsonText(const QList<ChatMessage> &messages)
{
    // An empty list gives "[]", not an empty text, so the result still reads back as an array.
    QJsonArray array;
    for (const ChatMessage &m : messages)
        array.append(m.toJson());
    return compactText(array);
}

} // namespace quillora
