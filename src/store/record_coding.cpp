/*
 * Sets up the strict reading of stored records and converts WrappedID and BotType to and from JSON
 * by hand. Stored input loses its null members first and then meets a decoder set to throw. The
 * codecs throw DecodingError with the decoder's coding path, so nested keys are entered before
 * their values are checked.
 */
#include "store/record_coding.h"

#include "json/record_decoders.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace quillora {

json::SuperJSONDecoder storedRecordDecoder()
{
    json::SuperJSONDecoder decoder;
    decoder.setKeyNotFoundDecodingStrategy(json::KeyNotFoundDecodingStrategy::Throw);
    decoder.setValueNotFoundDecodingStrategy(json::ValueNotFoundDecodingStrategy::throwing());
    // Text stays text: no JSON is read out of strings in the stored form.
    decoder.setJsonStringDecodingStrategy(json::JSONStringDecodingStrategy::containsKeys({}));
    // Nested containers have a strategy of their own, so the strict choices are repeated for them.
    json::NestedContainerDecodingStrategy nested;
    nested.keyNotFound = json::NestedChoice::Throw;
    nested.valueNotFound = json::NestedChoice::Throw;
    nested.typeMismatch = json::NestedChoice::Throw;
    decoder.setNestedContainerDecodingStrategy(nested);
    return decoder;
}

// Null array items are kept, since dropping one would shift the rest:
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}.
QJsonValue withoutNullMembers(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(withoutNullMembers(item));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isNull())
            out.insert(it.key(), withoutNullMembers(it.value()));
    }
    return out;
}

QJsonObject Bot::toJson() const
{
    return json::toStored(*this);
}

QByteArray Bot::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace quillora

namespace quillora::json {

WrappedID Codec<WrappedID>::decode(Decoder &decoder)
{
    const QJsonValue value = decoder.currentValue();
    if (!value.isObject())
        throw DecodingError::typeMismatch(QStringLiteral("WrappedID"), decoder.codingPath(), value);
    QString why;
    if (auto id = WrappedID::fromJson(value, &why))
        return *id;
    // This must match the text from fromJson() exactly, spelling included; otherwise the error is
    // reported as a type mismatch instead of corrupted data.
    if (why == QLatin1String("Unabled to decode enum."))
        throw DecodingError::dataCorrupted(decoder.codingPath(), why);
    DecodingError error
        = DecodingError::typeMismatch(QStringLiteral("WrappedID"), decoder.codingPath(), value);
    error.message = why;
    throw error;
}

QJsonValue Codec<WrappedID>::encode(const WrappedID &id, KeyForm)
{
    return id.toJson();
}

BotType Codec<BotType>::decode(Decoder &decoder)
{
    // The index is cast to BotType::Kind below, so the order must follow that enum, with the
    // group-carrying case first. The spellings are keys in stored JSON: changing one makes
    // existing data unreadable.
    static const char *const kWords[] = {"list", "conversaion", "templet", "star"};
    const QJsonValue value = decoder.currentValue();
    if (!value.isObject())
        throw DecodingError::typeMismatch(QStringLiteral("BotType"), decoder.codingPath(), value);
    const QJsonObject object = value.toObject();
    int found = -1;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (object.contains(QLatin1String(kWords[i]))) {
            found = i;
            ++count;
        }
    }
    // Only known words count: {"star":{},"x":1} passes, while {} and an object with both "list"
    // and "star" fail. Past this check, found is a valid index.
    if (count != 1) {
        DecodingError error
            = DecodingError::typeMismatch(QStringLiteral("BotType"), decoder.codingPath(), value);
        error.message = QStringLiteral("Invalid number of keys found, expected one.");
        throw error;
    }
    const QString word = QString::fromLatin1(kWords[found]);
    const QJsonValue inner = object.value(word);
    KeyScope key(decoder, CodingKey::field(word));
    if (!inner.isObject())
        throw DecodingError::typeMismatch(
            QStringLiteral("Dictionary<String, Any>"), decoder.codingPath(), inner);
    // The other kinds carry no payload; members inside their object are ignored.
    if (found > 0)
        return BotType(BotType::Kind(found));
    const QJsonObject payload = inner.toObject();
    // A null "_0" was already dropped by withoutNullMembers() on the stored path, so it is
    // reported here as a missing key.
    if (!payload.contains(QLatin1String("_0")))
        throw DecodingError::keyNotFound(
            CodingKey::field(QStringLiteral("_0")), decoder.codingPath());
    KeyScope group(decoder, CodingKey::field(QStringLiteral("_0")));
    auto decoded = decoder.unboxAny<BotGroup>(payload.value(QLatin1String("_0")));
    if (!decoded)
        throw DecodingError::valueNotFound(QStringLiteral("BotGroup"), decoder.codingPath());
    return BotType::list(*decoded);
}

QJsonValue Codec<BotType>::encode(const BotType &type, KeyForm form)
{
    // decode() requires "_0" for a list, so a list without a group is written with a default one.
    if (type.kind() == BotType::Kind::list) {
        const BotGroup group = type.group().value_or(BotGroup {});
        return QJsonObject {{QStringLiteral("list"),
            QJsonObject {{QStringLiteral("_0"), detail::encodeRecord(group, form)}}}};
    }
    // The inner value must be an object, even an empty one, or decode() rejects it.
    return QJsonObject {{type.key(), QJsonObject()}};
}

} // namespace quillora::json

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::BotGroup)
QUILLORA_JSON_RECORD(quillora::UserChatCoreUsage)
