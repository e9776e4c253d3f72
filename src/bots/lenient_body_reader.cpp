#include "bots/lenient_body_reader.h"

#include "json/record.h"
#include "modelapi/json_io.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace quillora {

// The shared decoder reads the body from the record's one field description. Before it does,
// each field's value is adapted where a bot needs more than the shared rules give. These rules
// belong in the field descriptions of the model-API records; until they are there, they live here:
// - the snake_case key is read too (imported bots carry the wire form); the stored key wins;
// - a number may be a text with spaces around it; a text of no finite number takes the
//   default (an infinite value could not be sent and the whole body would be lost); an optional
//   whole number that does not read stays absent (a limit of 0 tokens would cut every answer);
// - a plain text is a list of one text (the API takes a single stop word or prompt);
// - an optional text of another kind stays absent (an empty function-call mode is refused);
// - list entries that are no message or function are left out rather than kept as empty ones.

namespace {

template<class T> struct OptionalInner { using Type = T; };
template<class T> struct OptionalInner<std::optional<T>> { using Type = T; };

template<class T> constexpr bool isRecordList = false;
template<class E> constexpr bool isRecordList<QList<E>> = requires(const QJsonObject &o) { E::fromJson(o); };

// A container written as JSON text inside a string.
QJsonValue unwrapText(const QJsonValue &v)
{
    if (!v.isString())
        return v;
    const QByteArray bytes = v.toString().trimmed().toUtf8();
    if (!bytes.startsWith('[') && !bytes.startsWith('{'))
        return v;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return v;
}

template<class E>
QList<E> readableEntries(const QJsonArray &array)
{
    QList<E> out;
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            continue;
        try {
            out.append(E::fromJson(item.toObject()));
        } catch (const JsonReadError &) {
        }
    }
    return out;
}

// The value handed to the shared decoder; undefined leaves the field to its default.
template<class T>
QJsonValue adapted(const QJsonValue &v)
{
    if constexpr (std::is_same_v<T, double> || (std::is_integral_v<T> && !std::is_same_v<T, bool>)) {
        if (v.isBool())
            return v;
        std::optional<double> number;
        if (v.isDouble()) {
            number = v.toDouble();
        } else if (v.isString()) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            if (ok && std::isfinite(d))
                number = d;
        }
        if constexpr (std::is_integral_v<T>) {
            if (number && (*number != std::trunc(*number) || std::abs(*number) >= 9.0e15))
                number.reset();
            if (number)
                return qint64(*number);
        } else if (number) {
            return *number;
        }
        return QJsonValue(QJsonValue::Undefined);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        const QJsonValue u = unwrapText(v);
        return u.isString() ? QJsonValue(QJsonArray{u}) : u;
    } else if constexpr (std::is_same_v<T, QString>) {
        return v.isArray() || v.isObject() ? QJsonValue(QJsonValue::Undefined) : v;
    } else {
        return v;
    }
}

template<class Body, class Fn>
void forEachField(Fn &&fn)
{
    std::apply([&](const auto &...field) { (fn(field), ...); }, Body::fields);
}

// The value under the field's stored key, else under its wire (snake_case) key.
template<class F>
QJsonValue fieldValue(const QJsonObject &object, const F &field)
{
    const QJsonValue v = object.value(json::fieldKey(field.name, field.wireKey, json::KeyForm::Stored));
    return v.isUndefined() ? object.value(json::fieldKey(field.name, field.wireKey, json::KeyForm::Wire)) : v;
}

} // namespace

QList<ChatMessage> readMessages(const QJsonValue &raw)
{
    const QJsonValue v = unwrapText(raw);
    return v.isArray() ? readableEntries<ChatMessage>(v.toArray()) : QList<ChatMessage>();
}

template<class Body>
std::optional<Body> readBody(const QJsonObject &object)
{
    QJsonObject input;
    forEachField<Body>([&](const auto &field) {
        using T = typename OptionalInner<typename std::remove_cvref_t<decltype(field)>::Member>::Type;
        const QJsonValue v = fieldValue(object, field);
        if (isRecordList<T> || v.isNull() || v.isUndefined())
            return;
        if (const QJsonValue a = adapted<T>(v); !a.isUndefined())
            input.insert(json::fieldKey(field.name, field.wireKey, json::KeyForm::Stored), a);
    });
    json::DecodeResult<Body> result = json::decode<Body>(QJsonValue(input));
    if (!result.value)
        return std::nullopt;
    forEachField<Body>([&](const auto &field) {
        using T = typename OptionalInner<typename std::remove_cvref_t<decltype(field)>::Member>::Type;
        if constexpr (isRecordList<T>) {
            const QJsonValue v = unwrapText(fieldValue(object, field));
            if (v.isArray())
                (*result.value).*(field.member) = readableEntries<typename T::value_type>(v.toArray());
        }
    });
    return std::move(result.value);
}

template<class Body>
std::optional<Body> readBody(const QString &text)
{
    const std::optional<QJsonObject> object = jsonio::parseObject(text.toUtf8());
    return object ? readBody<Body>(*object) : std::nullopt;
}

template std::optional<ChatRequestBody> readBody<ChatRequestBody>(const QJsonObject &);
template std::optional<ChatRequestBody> readBody<ChatRequestBody>(const QString &);
template std::optional<CompletionRequestBody> readBody<CompletionRequestBody>(const QJsonObject &);
template std::optional<CompletionRequestBody> readBody<CompletionRequestBody>(const QString &);

} // namespace quillora
