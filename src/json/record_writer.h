#pragma once

// The writer of records, made once per record type in the .cpp that owns the record (see
// json/record_decoders.h, which includes this header, for the decoders as well):
//
//   QUILLORA_JSON_WRITABLE(quillora::Edit)   // json::toStored(edit), json::toWire(edit) ...

#include "json/record.h"

namespace quillora::json::detail {

template<class R> QJsonObject encodeRecord(const R &record, KeyForm form)
{
    QJsonObject object;
    forEachField(R::fields, [&](const auto &field) {
        using M = typename std::remove_cvref_t<decltype(field)>::Member;
        const M &member = record.*(field.member);
        if constexpr (IsOptional<M>::value) {
            if (!member)
                return;
        }
        object.insert(
            fieldKey(field.name, field.wireKey, form), encodeValue(member, form, field.dateFormat));
    });
    return object;
}

} // namespace quillora::json::detail

// A record's writer in both key forms, at global scope.
#define QUILLORA_JSON_WRITABLE(...)                                                                \
    template QJsonObject quillora::json::detail::encodeRecord<__VA_ARGS__>(                        \
        const __VA_ARGS__ &, ::quillora::json::KeyForm);
