#include "modelapi/moderation.h"

#include "modelapi/answer_fields.h"
#include "modelapi/record_body.h"

#include "json/record_writer.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

Moderation::Result json::StrictCodec<Moderation::Result>::decode(
    const json::WireElement &value, json::KeyForm form)
{
    // The category keys hold no underscore and read alike in both forms; only the scores' key
    // differs, so a result without "category_scores" is read by the field names.
    simdjson::dom::element scores;
    if (form == KeyForm::Wire && value.is_object()
        && value.at_key("category_scores").get(scores) != simdjson::SUCCESS)
        form = KeyForm::Stored;
    Moderation::Result result;
    json::strict::readRecord(value, result, form, 0);
    return result;
}

QJsonObject Moderation::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

Moderation Moderation::fromJson(const QJsonObject &object)
{
    return readStored<Moderation>(object);
}

Moderation Moderation::fromWire(QByteArrayView bytes)
{
    return readAnswer<Moderation>(bytes);
}

QJsonObject ModerationRequestBody::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

ModerationRequestBody ModerationRequestBody::fromJson(const QJsonObject &object)
{
    return readStored<ModerationRequestBody>(object);
}

CreateModerationRequest CreateModerationRequest::fromBody(std::optional<Body> body)
{
    CreateModerationRequest r;
    r.setTypedBody(std::move(body));
    return r;
}

CreateModerationRequest CreateModerationRequest::make(const QString &input, Moderation::Model model)
{
    return fromBody(Body {input, model});
}

QCoro::Task<Moderation> ModerationProvider::create(
    const QString &input, Moderation::Model model) const
{
    const CreateModerationRequest request = CreateModerationRequest::make(input, model);
    co_return co_await perform(request);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_WRITABLE(quillora::Moderation)
QUILLORA_JSON_WRITABLE(quillora::ModerationRequestBody)
