#pragma once

// How the product server's records are read and written. Each record describes its fields once
// with serverField(); the wire form is the server's JSON and the stored form the copy kept in
// the settings suite, both with the field names as keys.
//
// The server's records are read without conversions: a key that is missing, null or of another
// kind leaves its field absent (or at its declared default), and JSON written inside a string
// stays a string.

#include "json/record.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace quillora {

// A field whose key is its name in both forms (the server does not speak snake_case).
template<class R, class M> constexpr auto serverField(const char *name, M R::*member)
{
    return json::field(name, member).wire(name);
}

template<class R, class M, class D>
constexpr auto serverField(const char *name, M R::*member, D declared)
{
    return json::field(name, member, declared).wire(name);
}

// The decoder for one form, with the server's rules above.
[[nodiscard]] json::SuperJSONDecoder serverDecoder(json::KeyForm form);

// A record from the server's JSON; nothing when the value is no object.
template<class R> std::optional<R> decodeServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return serverDecoder(json::KeyForm::Wire).decode<R>(value).value;
}

// A record from its stored form; nothing when the value is no object.
template<class R> std::optional<R> decodeStored(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return serverDecoder(json::KeyForm::Stored).decode<R>(value).value;
}

// A stored record whose every field is required: each key must be there and read back as it
// was written (a nested record only has to be an object), or the record is refused.
template<class R> std::optional<R> decodeStoredWhole(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    auto result = serverDecoder(json::KeyForm::Stored).decode<R>(value);
    if (!result)
        return std::nullopt;
    const QJsonObject raw = value.toObject();
    const QJsonObject written = json::toStored(*result);
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        if (!result.present(it.key()))
            return std::nullopt;
        const QJsonValue seen = raw.value(it.key());
        if (it.value().isObject() ? !seen.isObject() : seen != it.value())
            return std::nullopt;
    }
    return std::move(result.value);
}

// An optional value read by a form of its own (a date as text, an enum as its raw text, a
// list of texts). A value in any other form reads as absent. Form provides
//   static std::optional<T> read(json::Decoder &decoder);   // decoder.currentValue() is the value
//   static QJsonValue write(const T &value, json::KeyForm form);
template<class T, class Form> struct ServerValue : std::optional<T>
{
    using std::optional<T>::optional;
    ServerValue() = default;
    ServerValue(const std::optional<T> &value)
        : std::optional<T>(value)
    {
    }

    [[nodiscard]] const std::optional<T> &asOptional() const { return *this; }

    friend bool operator==(const ServerValue &a, const ServerValue &b)
    {
        return a.asOptional() == b.asOptional();
    }
    friend bool operator==(const ServerValue &a, const std::optional<T> &b)
    {
        return a.asOptional() == b;
    }
    friend bool operator==(const ServerValue &a, const T &b) { return a.asOptional() == b; }
};

// An enum sent as its raw text (json::EnumTable<E>); an unknown text is no value.
template<class E> struct RawTextForm
{
    static std::optional<E> fromText(const QJsonValue &value)
    {
        if (!value.isString())
            return std::nullopt;
        const QString text = value.toString();
        for (const auto &[item, raw] : json::EnumTable<E>::values) {
            if (text == QLatin1String(raw))
                return item;
        }
        return std::nullopt;
    }
    static std::optional<E> read(json::Decoder &decoder)
    {
        return fromText(decoder.currentValue());
    }
    static QJsonValue write(const E &value, json::KeyForm form)
    {
        return json::toJsonValue(value, form);
    }
};

// A list of texts; elements that are not text are skipped, and a value that is no list is none.
struct TextListForm
{
    static std::optional<QStringList> read(json::Decoder &decoder);
    static QJsonValue write(const QStringList &value, json::KeyForm)
    {
        return QJsonArray::fromStringList(value);
    }
};

// A flag the image host sends as a Boolean or as a number (non-zero is true).
struct FlagForm
{
    static std::optional<bool> read(json::Decoder &decoder)
    {
        const QJsonValue &value = decoder.currentValue();
        if (value.isBool())
            return value.toBool();
        if (value.isDouble())
            return value.toDouble() != 0;
        return std::nullopt;
    }
    static QJsonValue write(bool value, json::KeyForm) { return value; }
};

// A nested record that is there only when its value is an object.
template<class R> struct RecordForm
{
    static std::optional<R> read(json::Decoder &decoder)
    {
        if (!decoder.currentValue().isObject())
            return std::nullopt;
        return decoder.decode<R>();
    }
    static QJsonValue write(const R &value, json::KeyForm form)
    {
        return json::toJsonValue(value, form);
    }
};

// A count the server sends as a whole number or as its decimal text ("12").
struct CountForm
{
    static std::optional<qint64> read(json::Decoder &decoder);
    static QJsonValue write(qint64 value, json::KeyForm) { return value; }
};

template<class E> using ServerEnum = ServerValue<E, RawTextForm<E>>;
using ServerTexts = ServerValue<QStringList, TextListForm>;
using ServerFlag = ServerValue<bool, FlagForm>;
using ServerCount = ServerValue<qint64, CountForm>;
template<class R> using ServerRecord = ServerValue<R, RecordForm<R>>;

// A list of texts that is always there (empty when the server sends none), read as TextListForm.
struct ServerTextList : QStringList
{
    using QStringList::QStringList;
    ServerTextList() = default;
    ServerTextList(const QStringList &list)
        : QStringList(list)
    {
    }
};

} // namespace quillora

template<class T, class Form> struct quillora::json::Codec<quillora::ServerValue<T, Form>>
{
    static quillora::ServerValue<T, Form> decode(Decoder &decoder) { return Form::read(decoder); }
    static QJsonValue encode(const quillora::ServerValue<T, Form> &value, KeyForm form)
    {
        // Undefined leaves the key out of the object.
        return value ? Form::write(*value, form) : QJsonValue(QJsonValue::Undefined);
    }
};

template<> struct quillora::json::Codec<quillora::ServerTextList>
{
    static quillora::ServerTextList decode(Decoder &decoder)
    {
        return quillora::TextListForm::read(decoder).value_or(QStringList());
    }
    static QJsonValue encode(const quillora::ServerTextList &value, KeyForm form)
    {
        return quillora::TextListForm::write(value, form);
    }
};
