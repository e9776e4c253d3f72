/*
 * Holds the catalogue of model identifiers with the token limits and Azure paths chosen from it,
 * and converts the model list's records to and from JSON. Catalogue lookups rest on enum values
 * being positions in the string tables, so enum and table must change together. Token limits are
 * looked up in the stored settings on each call and fall back to built-in numbers. Record writers
 * take a KeyStyle and hand it down to nested records; the fromJson readers go through readStored.
 */
#include "modelapi/model.h"

#include "foundation/settings_store.h"
#include "modelapi/answer_fields.h"

#include "json/strict_decoder.h"
#include <QJsonDocument>
#include <QUrl>
#include <cmath>

namespace quillora {

using namespace jsonio;

namespace {

// Entry i is the identifier of Model::GPT3(i). Both lookup directions use that position, so a new
// model goes into the same place in the enum and here.
const char *const kGPT3Ids[] = {
    "gpt-3.5-turbo",
    "gpt-3.5-turbo-0301",
    "gpt-3.5-turbo-0613",
    "gpt-3.5-turbo-16k",
    "gpt-4",
    "gpt-4-32k",
    "gpt-4-0314",
    "gpt-4-32k-0314",
    "gpt-4-vision",
    "text-davinci-003",
    "text-davinci-002",
    "text-curie-001",
    "text-babbage-001",
    "text-ada-001",
    "text-embedding-ada-002",
    "text-davinci-001",
    "text-davinci-edit-001",
    "davinci-instruct-beta",
    "davinci",
    "curie-instruct-beta",
    "curie",
    "ada",
    "babbage",
    "yi",
    "yi-200k",
    "yi-vision",
};
constexpr int kGPT3Count = int(std::size(kGPT3Ids));
// Catches a table and enum of different length; two swapped entries would still compile.
static_assert(kGPT3Count == int(Model::GPT3::yi_vision) + 1);

// The same position rule holds for Model::Codex.
const char *const kCodexIds[]
    = {"code-davinci-002", "code-cushman-001", "code-davinci-001", "code-davinci-edit-001"};

// A limit counts only as a JSON number that is a whole 64-bit integer.
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 4096.5 fails the trunc test. The upper bound is exclusive because 2^63 is one past the
    // largest qint64, while -2^63 itself fits.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0
        || d >= 9223372036854775808.0)
        return std::nullopt;
    // Read from v rather than cast from d, since a double cannot hold every integer above 2^53
    // exactly.
    return v.toInteger();
}

// A stored settings value holding a JSON object, either as JSON text or as an object.
std::optional<QJsonObject> storedObject(const QString &name)
{
    const QJsonValue v = SettingsStore::appGroup().value(name);
    if (v.isObject())
        return v.toObject();
    // Text that does not parse to an object counts as no setting, so the caller can move on to its
    // next source.
    if (v.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    return std::nullopt;
}

} // namespace

QString modelId(Model::GPT3 model)
{
    return QLatin1String(kGPT3Ids[int(model)]);
}

QString modelId(Model::Codex model)
{
    return QLatin1String(kCodexIds[int(model)]);
}

std::optional<Model::GPT3> gpt3FromId(const QString &id)
{
    for (int i = 0; i < kGPT3Count; ++i) {
        if (id == QLatin1String(kGPT3Ids[i]))
            return Model::GPT3(i);
    }
    return std::nullopt;
}

std::optional<Model::Codex> codexFromId(const QString &id)
{
    for (int i = 0; i < int(std::size(kCodexIds)); ++i) {
        if (id == QLatin1String(kCodexIds[i]))
            return Model::Codex(i);
    }
    return std::nullopt;
}

QList<Model::GPT3> allGPT3Models()
{
    QList<Model::GPT3> out;
    for (int i = 0; i < kGPT3Count; ++i)
        out << Model::GPT3(i);
    return out;
}

ModelID::ModelID(Model::GPT3 model)
    : m_id(modelId(model))
{
}
ModelID::ModelID(Model::Codex model)
    : m_id(modelId(model))
{
}

using G = Model::GPT3;

bool isGPT4(G m)
{
    // Wider than isGPT4_8k and isGPT4_32k together, as it includes gpt4_vision.
    return m == G::gpt4 || m == G::gpt4_0314 || m == G::gpt4_32 || m == G::gpt4_32_0314
        || m == G::gpt4_vision;
}
bool isGPT4_8k(G m)
{
    return m == G::gpt4 || m == G::gpt4_0314;
}
bool isGPT4_32k(G m)
{
    return m == G::gpt4_32 || m == G::gpt4_32_0314;
}
bool isGPT3_5_16k(G m)
{
    return m == G::gpt3_5Turbo_16;
}
bool isVision(G m)
{
    return m == G::gpt4_vision;
}
bool isYi(G m)
{
    return m == G::yi || m == G::yi_200k || m == G::yi_vision;
}

qint64 contextTokenLimit(G model)
{
    // Kept for the models that no branch below matches.
    const char *key = "limit_token_3_5";
    qint64 fallback = 4096;
    if (isGPT3_5_16k(model)) {
        key = "limit_token_3_5_16";
        fallback = 16384;
    } else if (isGPT4_8k(model)) {
        key = "limit_token_4_8";
        fallback = 8192;
    } else if (isGPT4_32k(model)) {
        key = "limit_token_4_32";
        fallback = 32768;
    } else if (model == G::yi || model == G::yi_vision) {
        key = "limit_token_yi";
        fallback = 4000;
    } else if (model == G::yi_200k) {
        key = "limit_token_yi_200";
        fallback = 2000000;
    }
    const QString name = QString::fromLatin1(key);
    // Order is precedence: the first source with a whole number under this key wins. For gpt4, if
    // the first lacks limit_token_4_8 and the second holds 6000, the result is 6000; if neither
    // has it, 8192.
    for (const char *source : {"QuilloraExtraSetting", "currentExtraSetting"}) {
        if (const auto object = storedObject(QString::fromLatin1(source))) {
            if (const auto limit = wholeNumber(object->value(name)))
                return *limit;
        }
    }
    return fallback;
}

qint64 maxTokensLeft(qint64 contextLimit, qint64 messagesLength)
{
    // With a limit of 4096, 5000 message tokens give 0 instead of -904. The inner qMax keeps a
    // negative length from raising the allowance above the limit.
    return qMax<qint64>(0, contextLimit - qMax<qint64>(0, messagesLength));
}

QString azureDeploymentPath(G model)
{
    if (isGPT4_8k(model))
        return QStringLiteral("/openai/deployments/gpt4/chat/completions");
    if (isGPT4_32k(model))
        return QStringLiteral("/openai/deployments/gpt4_32/chat/completions");
    return QStringLiteral("/openai/deployments/chatgpt/chat/completions");
}

QString azureAPIVersion(G)
{
    // Has no leading "?" or "&", so whoever builds the URL must add the separator.
    return QStringLiteral("api-version=2023-05-15");
}

// --- records ----------------------------------------------------------------------------

QJsonObject Model::Permission::toJson(KeyStyle style) const
{
    // Only the names with a capital letter go through key(); the single-word ones read the same in
    // both styles.
    QJsonObject o {{QStringLiteral("id"), id}, {QStringLiteral("object"), object},
        {QStringLiteral("created"), epochSeconds(created)},
        {key(style, "allowCreateEngine"), allowCreateEngine},
        {key(style, "allowSampling"), allowSampling}, {key(style, "allowLogprobs"), allowLogprobs},
        {key(style, "allowSearchIndices"), allowSearchIndices},
        {key(style, "allowView"), allowView}, {key(style, "allowFineTuning"), allowFineTuning},
        {QStringLiteral("organization"), organization}, {key(style, "isBlocking"), isBlocking}};
    // An absent group is left out rather than written as null; the fields table does not mark it
    // as required.
    if (group)
        o.insert(QStringLiteral("group"), *group);
    return o;
}

Model::Permission Model::Permission::fromJson(const QJsonObject &o)
{
    return readStored<Permission>(o);
}

QJsonObject Model::toJson(KeyStyle style) const
{
    QJsonArray permissions;
    // The style is passed down so that nested keys match the outer ones.
    for (const Permission &p : permission)
        permissions.append(p.toJson(style));
    QJsonObject o {{QStringLiteral("id"), id}, {QStringLiteral("object"), object},
        {QStringLiteral("created"), epochSeconds(created)}, {key(style, "ownedBy"), ownedBy},
        {QStringLiteral("permission"), permissions}, {QStringLiteral("root"), root}};
    if (parent)
        o.insert(QStringLiteral("parent"), *parent);
    return o;
}

Model Model::fromJson(const QJsonObject &o)
{
    return readStored<Model>(o);
}

// A slash, "?" or "#" in the id stays inside its segment; an id of "." or ".." is refused when
// the URL is made.
RetrieveModelRequest::RetrieveModelRequest(const QString &id)
    : m_path(QStringLiteral("/v1/models/") + QString::fromLatin1(QUrl::toPercentEncoding(id)))
{
}

ListModelsResponse ListModelsResponse::fromJson(const QJsonObject &o)
{
    return readStored<ListModelsResponse>(o);
}

} // namespace quillora
