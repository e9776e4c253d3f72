#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/model.h"
#include "modelapi/usage.h"

#include "json/field.h"

namespace quillora {

// The typed body of an embedding request: one input text; "user" only when given.
struct EmbeddingRequestBody
{
    QString model;
    QString input;
    std::optional<QString> user;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style) const;
    // The stored form. Throws JsonReadError naming the key.
    [[nodiscard]] static EmbeddingRequestBody fromJson(const QJsonObject &object);

    static constexpr auto fields = std::tuple {
        json::field("model", &EmbeddingRequestBody::model).require(),
        json::field("input", &EmbeddingRequestBody::input).require(),
        json::field("user", &EmbeddingRequestBody::user),
    };
};

// "POST" "/v1/embeddings".
class CreateEmbeddingRequest : public JsonBodyRequest<EmbeddingRequestBody>
{
public:
    using Body = EmbeddingRequestBody;

    CreateEmbeddingRequest() = default;

    [[nodiscard]] static CreateEmbeddingRequest fromBody(std::optional<Body> body);
    [[nodiscard]] static CreateEmbeddingRequest make(
        const QString &model, const QString &input, const std::optional<QString> &user);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/embeddings"); }
};

// One vector of the answer, kept as 32-bit floats.
struct Embedding
{
    QString object;
    QList<float> embedding;
    qint64 index = 0;

    static constexpr auto fields = std::tuple {
        json::field("object", &Embedding::object).require(),
        json::field("embedding", &Embedding::embedding).require(),
        json::field("index", &Embedding::index).require(),
    };
};

// The answer of the embedding endpoint; every member is required.
struct CreateEmbeddingResponse
{
    QString object;
    QList<Embedding> data;
    QString model;
    Usage usage;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // Throws JsonReadError naming the key.
    [[nodiscard]] static CreateEmbeddingResponse fromJson(const QJsonObject &object);
    [[nodiscard]] static CreateEmbeddingResponse fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("object", &CreateEmbeddingResponse::object).require(),
        json::field("data", &CreateEmbeddingResponse::data).require(),
        json::field("model", &CreateEmbeddingResponse::model).require(),
        json::field("usage", &CreateEmbeddingResponse::usage).require(),
    };
};

struct EmbeddingsPair
{
    using Request = CreateEmbeddingRequest;
    using Result = CreateEmbeddingResponse;
};

// The embedding endpoint on its own, for a caller that holds a request handler.
class EmbeddingProvider : public HandlerProvider<EmbeddingsPair>
{
public:
    using HandlerProvider::HandlerProvider;

    // Fails with ModelApiError (NoValue) when the answer holds no embedding envelope.
    [[nodiscard]] QCoro::Task<CreateEmbeddingResponse> create(
        const ModelID &model, const QString &input, const std::optional<QString> &user) const;
};

} // namespace quillora
