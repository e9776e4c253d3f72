/*
 * Implements the edit endpoint, with JSON driven by the fields tables: recordToJson() writes from
 * them, and the strict readers take the stored or the sent form. create() builds the request by
 * way of make() and fromBody(), then awaits the answer.
 */
#include "modelapi/edit.h"

#include "modelapi/answer_fields.h"
#include "modelapi/record_body.h"

#include "json/record_writer.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

QJsonObject EditRequestBody::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

EditRequestBody EditRequestBody::fromJson(const QJsonObject &object)
{
    return readStored<EditRequestBody>(object);
}

CreateEditRequest CreateEditRequest::fromBody(std::optional<Body> body)
{
    CreateEditRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateEditRequest CreateEditRequest::make(const QString &model, const QString &input,
    const QString &instruction, qint64 n, double temperature, double topP)
{
    // Matched by position. The model, input and instruction are all strings, so swapping two of
    // them would compile unnoticed.
    return fromBody(Body {model, input, instruction, n, temperature, topP});
}

QJsonObject Edit::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

Edit Edit::fromJson(const QJsonObject &object)
{
    return readStored<Edit>(object);
}

Edit Edit::fromWire(QByteArrayView bytes)
{
    return readAnswer<Edit>(bytes);
}

QCoro::Task<Edit> EditProvider::create(const ModelID &model, const QString &input,
    const QString &instruction, qint64 n, double temperature, double topP) const
{
    const CreateEditRequest request
        = CreateEditRequest::make(model.id(), input, instruction, n, temperature, topP);
    // The request is a local of this coroutine, so it stays alive until the awaited call has
    // finished.
    co_return co_await perform(request);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_WRITABLE(quillora::Edit)
QUILLORA_JSON_WRITABLE(quillora::EditRequestBody)
