#pragma once

#include "json/coding_key.h"
#include <QByteArray>
#include <QDateTime>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace quillora::json {

class Decoder;
class JSONTransformer;

// How a date is written in JSON. Stored records use seconds since 2001-01-01 (the reference
// date); served records mostly milliseconds or seconds since 1970.
struct DateDecodingStrategy
{
    enum class Kind {
        DeferredToDate,
        SecondsSince1970,
        MillisecondsSince1970,
        Iso8601,
        Formatted,
        Custom
    };
    Kind kind = Kind::DeferredToDate;
    QString format; // Formatted: a QDateTime pattern, C locale, UTC
    std::function<QDateTime(Decoder &)> custom; // Custom

    static DateDecodingStrategy deferredToDate() { return {}; }
    static DateDecodingStrategy secondsSince1970() { return {Kind::SecondsSince1970, {}, {}}; }
    static DateDecodingStrategy millisecondsSince1970()
    {
        return {Kind::MillisecondsSince1970, {}, {}};
    }
    static DateDecodingStrategy iso8601() { return {Kind::Iso8601, {}, {}}; }
    static DateDecodingStrategy formatted(QString pattern)
    {
        return {Kind::Formatted, std::move(pattern), {}};
    }
    static DateDecodingStrategy customized(std::function<QDateTime(Decoder &)> fn)
    {
        return {Kind::Custom, {}, std::move(fn)};
    }
    // Dates that count from 1970 fall back to 1970, every other form to the reference date.
    [[nodiscard]] bool countsFrom1970() const
    {
        return kind == Kind::SecondsSince1970 || kind == Kind::MillisecondsSince1970;
    }
};

struct DataDecodingStrategy
{
    enum class Kind { Base64, DeferredToData, Custom };
    Kind kind = Kind::Base64;
    std::function<QByteArray(Decoder &)> custom;
};

struct NonConformingFloatDecodingStrategy
{
    enum class Kind { Throw, ConvertFromString };
    Kind kind = Kind::Throw;
    QString positiveInfinity;
    QString negativeInfinity;
    QString nan;
};

struct KeyDecodingStrategy
{
    enum class Kind { UseDefaultKeys, ConvertFromSnakeCase, Custom };
    Kind kind = Kind::UseDefaultKeys;
    std::function<CodingKey(const CodingPath &)> custom;

    // Maps full key paths (lists of key texts from the top) to new key texts.
    static KeyDecodingStrategy keyPathMapping(QHash<QStringList, QString> map);
};

enum class KeyNotFoundDecodingStrategy : quint8 { Throw, UseDefaultValue };

struct ValueNotFoundDecodingStrategy
{
    enum class Kind { Custom, Throw, UseDefaultValue };
    Kind kind = Kind::Custom;
    std::shared_ptr<JSONTransformer> transformer; // Custom

    static ValueNotFoundDecodingStrategy custom(std::shared_ptr<JSONTransformer> transformer)
    {
        return {Kind::Custom, std::move(transformer)};
    }
    static ValueNotFoundDecodingStrategy throwing() { return {Kind::Throw, {}}; }
    static ValueNotFoundDecodingStrategy useDefaultValue() { return {Kind::UseDefaultValue, {}}; }
};

enum class NestedChoice : quint8 { Throw, UseEmptyContainer, UseDefaultValue };

struct NestedContainerDecodingStrategy
{
    NestedChoice keyNotFound = NestedChoice::UseDefaultValue;
    NestedChoice valueNotFound = NestedChoice::UseDefaultValue;
    NestedChoice typeMismatch = NestedChoice::UseDefaultValue;
    bool operator==(const NestedContainerDecodingStrategy &) const = default;
};

struct JSONStringDecodingStrategy
{
    enum class Kind { ContainsKeys, All };
    Kind kind = Kind::All;
    QList<CodingKey> keys; // ContainsKeys; an empty list selects no key

    static JSONStringDecodingStrategy all() { return {}; }
    static JSONStringDecodingStrategy containsKeys(QList<CodingKey> keys)
    {
        return {Kind::ContainsKeys, std::move(keys)};
    }
    [[nodiscard]] bool selects(const CodingKey &key) const
    {
        if (kind == Kind::All)
            return true;
        for (const CodingKey &k : keys)
            if (k.stringValue == key.stringValue)
                return true;
        return false;
    }
};

// Which keys a record's fields are looked up and written under.
enum class KeyForm : quint8 {
    Stored, // the field names, as stored records and bot files keep them
    Wire, // snake_case of the names (or a field's own wire key), as the model API speaks
};

// Adaptations for records a person edits or another program writes (a bot's stored body, the
// parameter editor's texts, imported bot files, gallery documents). Each is off by default.
struct Adaptations
{
    // A field missing under its key is read under its wire key (snake_case); its own key wins.
    bool wireKeys = false;
    // A number may be a text with blanks around it. A text of no finite number, and for a whole
    // number a fraction or a magnitude of 9e15 or more, gives the default (an optional stays
    // empty); a Boolean is left to the conversions.
    bool numberTexts = false;
    // A list of texts may be one plain text, or the list written as JSON text.
    bool textAsList = false;
    // A text field given an array or an object takes its default (an optional stays empty).
    bool textOnlyFromValues = false;
    // A member of another JSON kind than its field's type takes its default (an optional stays
    // empty): a text for a text, a number for a number, a whole one for a whole number, a
    // Boolean, a list, an object for a record or a map. Dates are left to the date strategy.
    bool sameKindOnly = false;
    // List entries of records that are no object or do not read are left out; a list of
    // records written as JSON text is read; a field of records given anything but a list takes
    // its default.
    bool dropUnreadableEntries = false;

    [[nodiscard]] bool any() const
    {
        return wireKeys || numberTexts || textAsList || textOnlyFromValues || sameKindOnly
            || dropUnreadableEntries;
    }
};

// Everything one decode call hands to its inner decoder. Copies share the transformer.
struct Options
{
    DateDecodingStrategy dateDecodingStrategy;
    DataDecodingStrategy dataDecodingStrategy;
    NonConformingFloatDecodingStrategy nonConformingFloatDecodingStrategy;
    KeyDecodingStrategy keyDecodingStrategy;
    KeyNotFoundDecodingStrategy keyNotFoundDecodingStrategy
        = KeyNotFoundDecodingStrategy::UseDefaultValue;
    ValueNotFoundDecodingStrategy valueNotFoundDecodingStrategy;
    NestedContainerDecodingStrategy nestedContainerDecodingStrategy;
    JSONStringDecodingStrategy jsonStringDecodingStrategy;
    QVariantMap userInfo;
    KeyForm keyForm = KeyForm::Stored;
    Adaptations adaptations;
};

} // namespace quillora::json
