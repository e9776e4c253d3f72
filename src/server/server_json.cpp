#include "server/server_json.h"

namespace quillora {

json::SuperJSONDecoder serverDecoder(json::KeyForm form)
{
    json::SuperJSONDecoder decoder;
    decoder.setKeyForm(form);
    decoder.setValueNotFoundDecodingStrategy(json::ValueNotFoundDecodingStrategy::useDefaultValue());
    decoder.setJsonStringDecodingStrategy(json::JSONStringDecodingStrategy::containsKeys({}));
    return decoder;
}

std::optional<QStringList> TextListForm::read(json::Decoder &decoder)
{
    const QJsonValue &value = decoder.currentValue();
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            texts << item.toString();
    }
    return texts;
}

} // namespace quillora
