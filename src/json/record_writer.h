#pragma once

// The writer of records, made once per record type in the .cpp that owns the record (see
// json/record_decoders.h, which includes this header, for the decoders as well):
//
//   QUILLORA_JSON_WRITABLE(quillora::Edit)   // json::toStored(edit), json::toWire(edit) ...

#include "json/record.h"

namespace quillora::json::detail {

// One field of a record in the writer's table (see TreeSlot in json/decoder.h).
template<class R> struct WriteSlot
{
    const char *name;
    const char *wireKey;
    DateFormat date;
    const void *(*at)(const R &);
    void (*write)(QJsonObject &, const WriteSlot &, const void *member, KeyForm);
};

template<class R, class M>
void writeField(QJsonObject &object, const WriteSlot<R> &slot, const void *member, KeyForm form)
{
    const M &value = *static_cast<const M *>(member);
    if constexpr (IsOptional<M>::value) {
        if (!value)
            return;
    }
    object.insert(fieldKey(slot.name, slot.wireKey, form), encodeValue(value, form, slot.date));
}

template<class R, std::size_t... I> auto makeWriteSlots(std::index_sequence<I...>)
{
    return std::array<WriteSlot<R>, sizeof...(I)> {WriteSlot<R> {std::get<I>(R::fields).name,
        std::get<I>(R::fields).wireKey, std::get<I>(R::fields).dateFormat, &fieldAtConst<R, I>,
        &writeField<R, FieldMember<R, I>>}...};
}

template<class R> QJsonObject encodeRecord(const R &record, KeyForm form)
{
    static const auto table = makeWriteSlots<R>(std::make_index_sequence<fieldCount<R>>());
    QJsonObject object;
    for (const WriteSlot<R> &slot : table)
        slot.write(object, slot, slot.at(record), form);
    return object;
}

} // namespace quillora::json::detail

// A record's writer in both key forms, at global scope.
#define QUILLORA_JSON_WRITABLE(...)                                                                \
    template QJsonObject quillora::json::detail::encodeRecord<__VA_ARGS__>(                        \
        const __VA_ARGS__ &, ::quillora::json::KeyForm);
