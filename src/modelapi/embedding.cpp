/*
 * Sends one text to the embedding endpoint and hands back the decoded vectors.
 * EmbeddingProvider::create builds the request through make and fromBody, then awaits perform for
 * the first decoded answer. The JSON methods only forward to shared helpers; the key names stand
 * in each type's fields tuple.
 */
#include "modelapi/embedding.h"

#include "modelapi/answer_fields.h"
#include "modelapi/record_body.h"

#include "json/record_writer.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

QJsonObject EmbeddingRequestBody::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

EmbeddingRequestBody EmbeddingRequestBody::fromJson(const QJsonObject &object)
{
    return readStored<EmbeddingRequestBody>(object);
}

CreateEmbeddingRequest CreateEmbeddingRequest::fromBody(std::optional<Body> body)
{
    CreateEmbeddingRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateEmbeddingRequest CreateEmbeddingRequest::make(
    const QString &model, const QString &input, const std::optional<QString> &user)
{
    // Braces fill the body by member order. Since model and input are both QString, swapping them
    // in the struct would still compile and send each under the other's key.
    return fromBody(Body {model, input, user});
}

QJsonObject CreateEmbeddingResponse::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

CreateEmbeddingResponse CreateEmbeddingResponse::fromJson(const QJsonObject &object)
{
    return readStored<CreateEmbeddingResponse>(object);
}

CreateEmbeddingResponse CreateEmbeddingResponse::fromWire(QByteArrayView bytes)
{
    return readAnswer<CreateEmbeddingResponse>(bytes);
}

QCoro::Task<CreateEmbeddingResponse> EmbeddingProvider::create(
    const ModelID &model, const QString &input, const std::optional<QString> &user) const
{
    // Kept in the coroutine frame because perform takes it by reference and may read it while
    // create is suspended.
    const CreateEmbeddingRequest request = CreateEmbeddingRequest::make(model.id(), input, user);
    co_return co_await perform(request);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_WRITABLE(quillora::CreateEmbeddingResponse)
QUILLORA_JSON_WRITABLE(quillora::EmbeddingRequestBody)
