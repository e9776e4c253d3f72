#pragma once

#include "modelapi/request.h"

#include "json/field.h"
#include <QDateTime>

namespace quillora {

// One model the account may use, as the model list answers it; also the catalogue of model
// identifiers the client can address.
struct Model
{
    // The order is fixed: other code refers to models by their index here.
    enum class GPT3 {
        gpt3_5Turbo,
        gpt3_5Turbo0301,
        gpt3_5Turbo0613,
        gpt3_5Turbo_16,
        gpt4,
        gpt4_32,
        gpt4_0314,
        gpt4_32_0314,
        gpt4_vision,
        textDavinci003,
        textDavinci002,
        textCurie001,
        textBabbage001,
        textAda001,
        textEmbeddingAda001,
        textDavinci001,
        textDavinciEdit001,
        davinciInstructBeta,
        davinci,
        curieInstructBeta,
        curie,
        ada,
        babbage,
        yi,
        yi_200k,
        yi_vision,
    };
    enum class Codex { codeDavinci002, codeCushman001, codeDavinci001, codeDavinciEdit001 };

    struct Permission
    {
        QString id;
        QString object;
        QDateTime created;
        bool allowCreateEngine = false;
        bool allowSampling = false;
        bool allowLogprobs = false;
        bool allowSearchIndices = false;
        bool allowView = false;
        bool allowFineTuning = false;
        QString organization;
        std::optional<QString> group;
        bool isBlocking = false;

        [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
        [[nodiscard]] static Permission fromJson(const QJsonObject &object);

        static constexpr auto fields = std::tuple {
            json::field("id", &Permission::id).require(),
            json::field("object", &Permission::object).require(),
            json::field("created", &Permission::created)
                .date(json::DateFormat::SecondsSince1970)
                .require(),
            json::field("allowCreateEngine", &Permission::allowCreateEngine).require(),
            json::field("allowSampling", &Permission::allowSampling).require(),
            json::field("allowLogprobs", &Permission::allowLogprobs).require(),
            json::field("allowSearchIndices", &Permission::allowSearchIndices).require(),
            json::field("allowView", &Permission::allowView).require(),
            json::field("allowFineTuning", &Permission::allowFineTuning).require(),
            json::field("organization", &Permission::organization).require(),
            json::field("group", &Permission::group),
            json::field("isBlocking", &Permission::isBlocking).require(),
        };
    };

    QString id;
    QString object;
    QDateTime created; // UTC; the API sends seconds since 1970
    QString ownedBy;
    QList<Permission> permission;
    QString root;
    std::optional<QString> parent;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // Throws JsonReadError naming the key.
    [[nodiscard]] static Model fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("id", &Model::id).require(),
        json::field("object", &Model::object).require(),
        json::field("created", &Model::created).date(json::DateFormat::SecondsSince1970).require(),
        json::field("ownedBy", &Model::ownedBy).require(),
        json::field("permission", &Model::permission).require(),
        json::field("root", &Model::root).require(),
        json::field("parent", &Model::parent),
    };
};

struct ListModelsResponse
{
    QList<Model> data;

    [[nodiscard]] static ListModelsResponse fromJson(const QJsonObject &object);

    static constexpr auto fields
        = std::tuple {json::field("data", &ListModelsResponse::data).require()};
};

// "GET" "/v1/models".
class ListModelsRequest : public BodilessRequest
{
public:
    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Get; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/models"); }
};

// "GET" "/v1/models/" followed by the identifier as one percent-encoded segment; the default
// request has an empty path.
class RetrieveModelRequest : public BodilessRequest
{
public:
    RetrieveModelRequest() = default;
    explicit RetrieveModelRequest(const QString &id);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Get; }
    [[nodiscard]] QString path() const override { return m_path; }

private:
    QString m_path;
};

// What a model offers to a request: the identifier written into the body's model field.
class ModelID
{
public:
    ModelID(Model::GPT3 model); // NOLINT: a catalogue model is a model id
    ModelID(Model::Codex model); // NOLINT
    explicit ModelID(QString id)
        : m_id(std::move(id))
    {
    }

    [[nodiscard]] const QString &id() const { return m_id; }

private:
    QString m_id;
};

[[nodiscard]] QString modelId(Model::GPT3 model);
[[nodiscard]] QString modelId(Model::Codex model);
// Exact, case-sensitive match; nullopt for any other text.
[[nodiscard]] std::optional<Model::GPT3> gpt3FromId(const QString &id);
[[nodiscard]] std::optional<Model::Codex> codexFromId(const QString &id);
[[nodiscard]] QList<Model::GPT3> allGPT3Models();

[[nodiscard]] bool isGPT4(Model::GPT3 model);
[[nodiscard]] bool isGPT4_8k(Model::GPT3 model);
[[nodiscard]] bool isGPT4_32k(Model::GPT3 model);
[[nodiscard]] bool isGPT3_5_16k(Model::GPT3 model);
[[nodiscard]] bool isVision(Model::GPT3 model);
[[nodiscard]] bool isYi(Model::GPT3 model);

// The model's context window in tokens. The built-in limits may be overridden by the limits
// that the product server's extra settings carry (stored as "currentExtraSetting"), and by
// "QuilloraExtraSetting" over those. Read afresh on every call.
[[nodiscard]] qint64 contextTokenLimit(Model::GPT3 model);
// The token allowance left for the answer: the limit less what the messages take, never
// negative.
[[nodiscard]] qint64 maxTokensLeft(qint64 contextLimit, qint64 messagesLength);

[[nodiscard]] QString azureDeploymentPath(Model::GPT3 model);
[[nodiscard]] QString azureAPIVersion(Model::GPT3 model);

} // namespace quillora
