#pragma once

// The decoders and the writer of records, made once per record type in the .cpp that owns the
// record, so the many files that only include a record's header compile none of it:
//
//   // bot.cpp
//   #include "json/record_decoders.h"
//   QUILLORA_JSON_RECORD(quillora::Bot)          // decode<Bot>, decodeWire<Bot>, toStored(bot) ...
//   QUILLORA_JSON_DECODABLE(QList<quillora::Bot>) // a value that is no record: its decoders only
//
// The macros go at global scope (or in a namespace around quillora::json). A decode or a write of
// a type nobody instantiated fails at link time. This header pulls in simdjson for the walk over
// JSON text (json/lenient_reader.h): include it in .cpp files only.

#include "json/lenient_reader.h"
#include "json/record.h"
#include "json/record_writer.h"

namespace quillora::json {

namespace detail {

// The top-level value as read, or the error that stopped the read.
template<class T, class Read> void readTop(DecodeResult<T> &result, Read &&read)
{
    try {
        result.value = read();
        if (!result.value)
            result.error = DecodingError::valueNotFound(typeName<T>(), {},
                QStringLiteral("The given data did not contain a top-level value."));
    } catch (const DecodingError &error) {
        result.error = error;
    }
}

template<Record R> QStringList presentFields(const QJsonObject &object, KeyForm form)
{
    QStringList present;
    forEachField(R::fields, [&](const auto &field) {
        bool found = object.contains(fieldKey(field.name, field.wireKey, form));
        for (const char *alternative : field.alternatives)
            found = found || (alternative && object.contains(QString::fromUtf8(alternative)));
        if (found)
            present << QString::fromUtf8(field.name);
    });
    return present;
}

} // namespace detail

template<class T> DecodeResult<T> SuperJSONDecoder::decodeValue(const QJsonValue &top) const
{
    DecodeResult<T> result;
    DecodeContext context {options(), {}};
    Decoder decoder(context, top);
    detail::readTop(result, [&] { return decoder.unboxAny<T>(top); });
    if constexpr (detail::Record<T>) {
        if (top.isObject()) {
            // Keys as the record's container saw them, after any key conversion.
            const KeyedContainer container(decoder, top.toObject());
            result.presentFields
                = detail::presentFields<T>(container.object(), context.options.keyForm);
        }
    }
    return result;
}

namespace detail {

// The decode of JSON text by a walk over simdjson's parse (json/lenient_reader.h); nothing when
// the text or the options need the tree decoder.
template<class T>
std::optional<DecodeResult<T>> walkText(const QByteArray &bytes, const Options &options)
{
    if (lenient::Document::walking() || !lenient::walkable(options) || !lenient::readsAlike(bytes))
        return std::nullopt;
    std::optional<lenient::Document> document;
    try {
        document.emplace(bytes);
    } catch (const DecodingError &) {
        return std::nullopt; // Qt's parser reads it or names the fault
    }
    DecodeResult<T> result;
    DecodeContext context {options, {}};
    lenient::Walker walker(context, document->parsed().carriesSurrogates);
    const lenient::Element &top = document->parsed().root;
    readTop(result, [&] { return walker.unboxAny<T>(top); });
    if constexpr (Record<T>)
        result.presentFields = lenient::presentFields<T>(top, options.keyForm);
    return result;
}

} // namespace detail

template<class T> DecodeResult<T> SuperJSONDecoder::decode(const QByteArray &bytes) const
{
    if constexpr (lenient::walked<T>()) {
        if (std::optional<DecodeResult<T>> walked = detail::walkText<T>(bytes, options()))
            return std::move(*walked);
    }
    QString parseError;
    const std::optional<QJsonValue> top = parseFragment(bytes, &parseError);
    if (!top) {
        DecodeResult<T> result;
        result.error = DecodingError::dataCorrupted(
            {}, QStringLiteral("The given data was not valid JSON."), parseError);
        return result;
    }
    return decodeValue<T>(*top);
}

template<class T> DecodeResult<T> SuperJSONDecoder::decode(const QJsonValue &value) const
{
    return decodeValue<T>(value);
}

} // namespace quillora::json

// The lenient decoders of a value from text and from a parsed value.
#define QUILLORA_JSON_DECODABLE(...)                                                               \
    template ::quillora::json::DecodeResult<__VA_ARGS__>                                           \
    quillora::json::SuperJSONDecoder::decode<__VA_ARGS__>(const QByteArray &) const;               \
    template ::quillora::json::DecodeResult<__VA_ARGS__>                                           \
    quillora::json::SuperJSONDecoder::decode<__VA_ARGS__>(const QJsonValue &) const;

// A record's reading as a part of another record (both the tree decoder's and the walk's) and
// its writer, made in one file; QUILLORA_JSON_RECORD includes it. A file that makes a record
// holding parts made elsewhere names them first with QUILLORA_JSON_EXTERN_PART, so a large
// family of records can be spread over several files.
#define QUILLORA_JSON_PART(...)                                                                    \
    template std::optional<__VA_ARGS__> quillora::json::Decoder::unboxAny<__VA_ARGS__>(            \
        const QJsonValue &);                                                                       \
    template std::optional<__VA_ARGS__> quillora::json::lenient::Walker::unboxAny<__VA_ARGS__>(    \
        const ::quillora::json::lenient::Element &);                                               \
    QUILLORA_JSON_WRITABLE(__VA_ARGS__)

#define QUILLORA_JSON_EXTERN_PART(...)                                                             \
    extern template std::optional<__VA_ARGS__> quillora::json::Decoder::unboxAny<__VA_ARGS__>(     \
        const QJsonValue &);                                                                       \
    extern template std::optional<__VA_ARGS__>                                                     \
    quillora::json::lenient::Walker::unboxAny<__VA_ARGS__>(                                        \
        const ::quillora::json::lenient::Element &);                                               \
    extern template QJsonObject quillora::json::detail::encodeRecord<__VA_ARGS__>(                 \
        const __VA_ARGS__ &, ::quillora::json::KeyForm);

// A record's decoders, its reading as a part and its writer (both key forms).
#define QUILLORA_JSON_RECORD(...)                                                                  \
    QUILLORA_JSON_DECODABLE(__VA_ARGS__)                                                           \
    QUILLORA_JSON_PART(__VA_ARGS__)
