#pragma once

// The lenient decoder's walk over a parsed JSON tree: the inner decoder with its value stack
// and coding path, the keyed and unkeyed containers, the unboxing rules and the defaults.
// Records normally never touch this file directly (see json/record.h); a hand-written codec
// (json::Codec<T>) receives a Decoder and reads through it.

#include "json/coding_key.h"
#include "json/decoding_error.h"
#include "json/field.h"
#include "json/options.h"
#include "json/transformer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <any>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace quillora::json {

// Customisation point for a type that is neither a plain value nor a record, such as a
// message content that is "text or a list of parts". Specialise with
//   static T decode(Decoder &decoder);                 // read decoder.currentValue() & co.
//   static QJsonValue encode(const T &value, KeyForm form);
//   static constexpr const char *name = "Content";     // optional, for error texts
template<class T>
struct Codec
{
};

// Raw texts of an enum class. Specialise with
//   static constexpr std::array values{std::pair{Role::User, "user"}, ...};
//   static constexpr Role fallback = Role::User;   // optional: unknown texts become this case
//   static constexpr const char *name = "Role";    // optional, for error texts
template<class E>
struct EnumTable
{
};

namespace detail {

template<class T> struct IsOptional : std::false_type {};
template<class T> struct IsOptional<std::optional<T>> : std::true_type { using Inner = T; };
template<class T> struct IsList : std::false_type {};
template<class T> struct IsList<QList<T>> : std::true_type { using Element = T; };
template<class T> struct IsStringMap : std::false_type {};
template<class V> struct IsStringMap<QHash<QString, V>> : std::true_type { using Value = V; };
template<class V> struct IsStringMap<QMap<QString, V>> : std::true_type { using Value = V; };

template<class T> struct PlainInfo { static constexpr bool plain = false; };

#define QUILLORA_JSON_PLAIN(Type, Name, Driven, Convert)                                     \
    template<> struct PlainInfo<Type>                                                        \
    {                                                                                        \
        static constexpr bool plain = true;                                                  \
        static constexpr bool strategyDriven = Driven;                                       \
        static constexpr const char *name = Name;                                            \
        static Type convert(JSONTransformer &t, Decoder &d) { return static_cast<Type>(t.to##Convert(d)); } \
        static std::optional<Type> convertOptional(JSONTransformer &t, Decoder &d)           \
        {                                                                                    \
            auto value = t.toOptional##Convert(d);                                           \
            return value ? std::optional<Type>(static_cast<Type>(*value)) : std::nullopt;                 \
        }                                                                                    \
    };

QUILLORA_JSON_PLAIN(bool, "Bool", true, Bool)
QUILLORA_JSON_PLAIN(int, "Int", true, Int)
QUILLORA_JSON_PLAIN(signed char, "Int8", false, Int8)
QUILLORA_JSON_PLAIN(short, "Int16", false, Int16)
QUILLORA_JSON_PLAIN(long, "Int64", false, Int64)
QUILLORA_JSON_PLAIN(long long, "Int64", false, Int64)
QUILLORA_JSON_PLAIN(unsigned int, "UInt", true, UInt)
QUILLORA_JSON_PLAIN(unsigned char, "UInt8", false, UInt8)
QUILLORA_JSON_PLAIN(unsigned short, "UInt16", false, UInt16)
QUILLORA_JSON_PLAIN(unsigned long, "UInt64", false, UInt64)
QUILLORA_JSON_PLAIN(unsigned long long, "UInt64", false, UInt64)
QUILLORA_JSON_PLAIN(float, "Float", true, Float)
QUILLORA_JSON_PLAIN(double, "Double", true, Double)
QUILLORA_JSON_PLAIN(QString, "String", true, String)
#undef QUILLORA_JSON_PLAIN

template<class T> concept Plain = PlainInfo<T>::plain;
template<class T> constexpr bool strategyDriven = false;
template<Plain T> constexpr bool strategyDriven<T> = PlainInfo<T>::strategyDriven;
template<class T> concept Integer = Plain<T> && std::is_integral_v<T> && !std::is_same_v<T, bool>;
template<class T> concept Record = requires { T::fields; };
template<class T> concept HasCodec = requires { &Codec<T>::decode; };
template<class T> concept TextEnum = std::is_enum_v<T> && requires { EnumTable<T>::values; };
template<class T> concept EnumWithFallback = TextEnum<T> && requires { EnumTable<T>::fallback; };
template<class T> concept HasTypeName = requires { { T::typeName } -> std::convertible_to<const char *>; };
template<class T> concept CodecName = requires { { Codec<T>::name } -> std::convertible_to<const char *>; };
template<class T> concept EnumName = requires { { EnumTable<T>::name } -> std::convertible_to<const char *>; };

// The types the keyed container's embedded-JSON rule never parses for.
template<class T> constexpr bool isText = std::is_same_v<T, QString>;

QString demangledName(const std::type_info &info);

template<class Tuple, class Fn>
void forEachField(const Tuple &fields, Fn &&fn)
{
    std::apply([&](const auto &...field) { (fn(field), ...); }, fields);
}

template<class R>
constexpr bool hasDeclaredDefaults()
{
    return std::apply([](const auto &...field) {
        return (std::remove_cvref_t<decltype(field)>::hasDefault || ... || false);
    }, R::fields);
}

template<class T> constexpr bool declaredDefaultsRecord = false;
template<Record T> constexpr bool declaredDefaultsRecord<T> = hasDeclaredDefaults<T>();

} // namespace detail

// The display name of a type inside error texts: Bool, Int, String, Date, Array<Int>, ...
template<class T>
QString typeName()
{
    using namespace detail;
    if constexpr (Plain<T>)
        return QString::fromLatin1(PlainInfo<T>::name);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return QStringLiteral("Date");
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QStringLiteral("Data");
    else if constexpr (std::is_same_v<T, QUrl>)
        return QStringLiteral("URL");
    else if constexpr (std::is_same_v<T, QJsonObject>)
        return QStringLiteral("Dictionary<String, Any>");
    else if constexpr (std::is_same_v<T, QJsonArray>)
        return QStringLiteral("Array<Any>");
    else if constexpr (std::is_same_v<T, QJsonValue>)
        return QStringLiteral("Any");
    else if constexpr (IsOptional<T>::value)
        return QStringLiteral("Optional<") + typeName<typename IsOptional<T>::Inner>() + QLatin1Char('>');
    else if constexpr (IsList<T>::value)
        return QStringLiteral("Array<") + typeName<typename IsList<T>::Element>() + QLatin1Char('>');
    else if constexpr (IsStringMap<T>::value)
        return QStringLiteral("Dictionary<String, ") + typeName<typename IsStringMap<T>::Value>()
            + QLatin1Char('>');
    else if constexpr (CodecName<T>)
        return QString::fromLatin1(Codec<T>::name);
    else if constexpr (EnumName<T>)
        return QString::fromLatin1(EnumTable<T>::name);
    else if constexpr (HasTypeName<T>)
        return QString::fromLatin1(T::typeName);
    else
        return detail::demangledName(typeid(T));
}

// One declared default: the value a field declares and other keys it may be found under.
struct DeclaredDefaultEntry
{
    std::any value;
    QJsonValue shape;          // the value as JSON when it is a list or a map, for nested containers
    QStringList codingKeys;
};

// Declared defaults of the fields being decoded. It lives inside one decode call, so an
// entry can never reach another call, another record or another thread.
class DeclaredDefaultStack
{
public:
    QList<QList<DeclaredDefaultEntry>> frames;
    bool isActive = false;

    [[nodiscard]] const DeclaredDefaultEntry *peek() const
    {
        if (frames.isEmpty() || frames.last().isEmpty())
            return nullptr;
        return &frames.last().first();
    }
    void pushFrame()
    {
        if (!frames.isEmpty() && frames.last().isEmpty())
            return;
        frames.append(QList<DeclaredDefaultEntry>());
    }
    void add(DeclaredDefaultEntry entry)
    {
        isActive = false;
        if (frames.isEmpty())
            frames.append(QList<DeclaredDefaultEntry>());
        frames.last().append(std::move(entry));
    }
    void consume()
    {
        while (!frames.isEmpty() && frames.last().isEmpty())
            frames.removeLast();
        if (!frames.isEmpty())
            frames.last().removeFirst();
        while (!frames.isEmpty() && frames.last().isEmpty())
            frames.removeLast();
    }
};

// What one decode call shares between all its decoders and containers.
struct DecodeContext
{
    Options options;
    DeclaredDefaultStack defaults;
};

class KeyedContainer;
class UnkeyedContainer;

// The date strategy a field's own format stands for.
DateDecodingStrategy dateStrategyFor(DateFormat format);
// The JSON form of a declared list or map, for nested containers that take it as their default.
template<class T>
QJsonValue encodeForShape(const T &value);

// The inner decoder: a stack of values (its top is the current value), the coding path and
// the options of one decode call. Containers hold it by reference and leave it as they found it.
class Decoder
{
public:
    Decoder(DecodeContext &context, const QJsonValue &value, CodingPath path = {});

    [[nodiscard]] const CodingPath &codingPath() const { return m_path; }
    [[nodiscard]] const Options &options() const { return m_context->options; }
    [[nodiscard]] const QVariantMap &userInfo() const { return m_context->options.userInfo; }
    [[nodiscard]] DecodeContext &context() const { return *m_context; }

    [[nodiscard]] const QJsonValue &currentValue() const { return m_storage.last(); }
    [[nodiscard]] bool currentValueIsNull() const { return currentValue().isNull(); }
    // The current value read by the plain unboxing rules, without any strategy.
    template<class T>
    std::optional<T> unboxCurrent() { return unboxAny<T>(currentValue()); }

    KeyedContainer container();
    UnkeyedContainer unkeyedContainer();
    Decoder &singleValueContainer() { return *this; }
    [[nodiscard]] bool decodeNil() const { return currentValueIsNull(); }
    // Single-value decode of the current value, with the value-not-found strategy.
    template<class T>
    T decode();

    // Unboxing: a value of the target type, or nothing. Dates and data may throw.
    std::optional<bool> unboxBool(const QJsonValue &value) const;
    template<class I>
    std::optional<I> unboxInteger(const QJsonValue &value) const;
    std::optional<double> unboxDouble(const QJsonValue &value) const;
    std::optional<float> unboxFloat(const QJsonValue &value) const;
    std::optional<QString> unboxString(const QJsonValue &value) const;
    std::optional<QDateTime> unboxDate(const QJsonValue &value);
    std::optional<QByteArray> unboxData(const QJsonValue &value);
    std::optional<QUrl> unboxUrl(const QJsonValue &value) const;
    template<class T>
    std::optional<T> unbox(const QJsonValue &value);
    template<class T>
    std::optional<T> unboxAny(const QJsonValue &value);
    template<class T>
    T decodeCurrentValue();
    template<class T>
    T genericDefault();
    template<class T>
    std::optional<T> decodeOptional(const QJsonValue &value, const CodingKey &key);

    // Defaults: the declared default of the field being decoded when it has this type.
    template<class T>
    T declaredDefault(T fallback) const;
    template<class T>
    std::optional<T> declaredDefaultOptional() const;
    template<class T>
    static T typeDefault();
    [[nodiscard]] QDateTime dateDefault() const;
    static QDateTime referenceDate();

    [[nodiscard]] const DateDecodingStrategy &dateStrategy() const { return *m_date; }
    void setDateStrategy(const DateDecodingStrategy *strategy) { m_date = strategy; }
    [[nodiscard]] JSONTransformer *transformer() const;

    // A JSON object or array written inside a string, or nothing.
    static std::optional<QJsonValue> parseEmbeddedJSON(const QString &text);

    void push(const QJsonValue &value) { m_storage.append(value); }
    void pop() { m_storage.removeLast(); }
    void pushKey(CodingKey key) { m_path.append(std::move(key)); }
    void popKey() { m_path.removeLast(); }
    CodingPath exchangePath(CodingPath path) { return std::exchange(m_path, std::move(path)); }

private:
    template<class T>
    T decodeOwn();
    template<class T>
    T transform();

    DecodeContext *m_context;
    QList<QJsonValue> m_storage;
    CodingPath m_path;
    const DateDecodingStrategy *m_date;
};

// Pushes a value for the length of a scope, so every exit pops it, errors included.
class ValueScope
{
public:
    ValueScope(Decoder &decoder, const QJsonValue &value) : m_decoder(decoder) { decoder.push(value); }
    ~ValueScope() { m_decoder.pop(); }
    ValueScope(const ValueScope &) = delete;
    ValueScope &operator=(const ValueScope &) = delete;

private:
    Decoder &m_decoder;
};

class KeyScope
{
public:
    KeyScope(Decoder &decoder, CodingKey key) : m_decoder(decoder) { decoder.pushKey(std::move(key)); }
    ~KeyScope() { m_decoder.popKey(); }
    KeyScope(const KeyScope &) = delete;
    KeyScope &operator=(const KeyScope &) = delete;

private:
    Decoder &m_decoder;
};

// Puts a container's own path and one key on the decoder for the length of a scope. A
// container read after its parent moved on (a codec holding nested containers) still
// reports and hands down its own path.
class PathScope
{
public:
    PathScope(Decoder &decoder, const CodingPath &base, CodingKey key) : m_decoder(decoder)
    {
        const CodingPath &now = decoder.codingPath();
        if (now.size() == base.size() && (base.isEmpty() || now.last() == base.last())) {
            decoder.pushKey(std::move(key));
        } else {
            CodingPath path = base;
            path.append(std::move(key));
            m_saved = decoder.exchangePath(std::move(path));
            m_exchanged = true;
        }
    }
    ~PathScope()
    {
        if (m_exchanged)
            m_decoder.exchangePath(std::move(m_saved));
        else
            m_decoder.popKey();
    }
    PathScope(const PathScope &) = delete;
    PathScope &operator=(const PathScope &) = delete;

private:
    Decoder &m_decoder;
    CodingPath m_saved;
    bool m_exchanged = false;
};

// A JSON object being read key by key.
class KeyedContainer
{
public:
    KeyedContainer(Decoder &decoder, const QJsonObject &object);

    [[nodiscard]] const CodingPath &codingPath() const { return m_path; }
    [[nodiscard]] const QJsonObject &object() const { return m_object; }
    [[nodiscard]] QStringList allKeys() const { return m_object.keys(); }
    [[nodiscard]] bool contains(const CodingKey &key) const { return m_object.contains(key.stringValue); }
    [[nodiscard]] bool contains(const QString &key) const { return m_object.contains(key); }

    bool decodeNil(const CodingKey &key);
    template<class T>
    T decode(const CodingKey &key);
    template<class T>
    std::optional<T> decodeIfPresent(const CodingKey &key);
    template<class T>
    T decode(const QString &key) { return decode<T>(CodingKey::field(key)); }
    template<class T>
    std::optional<T> decodeIfPresent(const QString &key) { return decodeIfPresent<T>(CodingKey::field(key)); }

    KeyedContainer nestedContainer(const CodingKey &key);
    UnkeyedContainer nestedUnkeyedContainer(const CodingKey &key);
    Decoder superDecoder();
    Decoder superDecoder(const CodingKey &key);

    // A field with a declared default: its entry is the first of the top frame.
    template<class T>
    T decodeDeclared(const CodingKey &key);

private:
    template<class T>
    T decodePlain(const CodingKey &key);
    template<class T>
    std::optional<T> decodePlainIfPresent(const CodingKey &key);
    template<class T>
    T decodeGeneric(const CodingKey &key);
    template<class T>
    std::optional<T> decodeGenericIfPresent(const CodingKey &key);
    template<class T>
    T decodeEntry(const QJsonValue &entry);
    template<class T>
    T decodeWrapper(const QJsonValue &value);
    QJsonObject nestedObject(const CodingKey &key, bool &found);

    Decoder *m_decoder;
    QJsonObject m_object;
    CodingPath m_path;
};

// A JSON array being read element by element.
class UnkeyedContainer
{
public:
    UnkeyedContainer(Decoder &decoder, const QJsonArray &array);

    [[nodiscard]] const CodingPath &codingPath() const { return m_path; }
    [[nodiscard]] const QJsonArray &array() const { return m_array; }
    [[nodiscard]] qint64 count() const { return m_array.size(); }
    [[nodiscard]] bool isAtEnd() const { return m_index >= count(); }
    [[nodiscard]] qint64 currentIndex() const { return m_index; }

    bool decodeNil();
    template<class T>
    T decode();
    template<class T>
    std::optional<T> decodeIfPresent();
    KeyedContainer nestedContainer();
    UnkeyedContainer nestedUnkeyedContainer();
    Decoder superDecoder();

private:
    template<class T>
    T missingElement(bool atEnd);
    [[nodiscard]] QJsonValue element() const { return m_array.at(m_index); }

    Decoder *m_decoder;
    QJsonArray m_array;
    CodingPath m_path;
    qint64 m_index = 0;
};

// ---------------------------------------------------------------------------------------------
// Decoder templates

template<class T>
T Decoder::typeDefault()
{
    using namespace detail;
    if constexpr (std::is_same_v<T, bool>)
        return false;
    else if constexpr (std::is_arithmetic_v<T>)
        return T(0);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return referenceDate();
    else if constexpr (EnumWithFallback<T>)
        return EnumTable<T>::fallback;
    else
        return T{};
}

template<class T>
T Decoder::declaredDefault(T fallback) const
{
    const DeclaredDefaultStack &stack = m_context->defaults;
    if (!stack.isActive)
        return fallback;
    const DeclaredDefaultEntry *entry = stack.peek();
    if (!entry)
        return fallback;
    if (const T *value = std::any_cast<T>(&entry->value))
        return *value;
    if constexpr (std::is_same_v<T, QJsonObject>) {
        if (entry->shape.isObject())
            return entry->shape.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (entry->shape.isArray())
            return entry->shape.toArray();
    }
    return fallback;
}

template<class T>
std::optional<T> Decoder::declaredDefaultOptional() const
{
    const DeclaredDefaultStack &stack = m_context->defaults;
    if (!stack.isActive)
        return std::nullopt;
    const DeclaredDefaultEntry *entry = stack.peek();
    if (!entry)
        return std::nullopt;
    if (const T *value = std::any_cast<T>(&entry->value))
        return *value;
    if (const auto *value = std::any_cast<std::optional<T>>(&entry->value))
        return *value;
    return std::nullopt;
}

template<class I>
std::optional<I> Decoder::unboxInteger(const QJsonValue &value) const
{
    if (value.type() != QJsonValue::Double)
        return std::nullopt;
    const qint64 integer = value.toInteger(0);
    if (integer == 0) {
        const double number = value.toDouble();
        if (number == 0.0)
            return I(0);
        // Integral values above the signed range still fit the unsigned 64-bit widths.
        if constexpr (std::is_unsigned_v<I> && sizeof(I) == 8) {
            if (number >= 0x1p63 && number < 0x1p64 && std::floor(number) == number)
                return I(number);
        }
        return std::nullopt;
    }
    if (!std::in_range<I>(integer))
        return std::nullopt;
    return I(integer);
}

template<class T>
std::optional<T> Decoder::unbox(const QJsonValue &value)
{
    using namespace detail;
    if constexpr (std::is_same_v<T, bool>)
        return unboxBool(value);
    else if constexpr (Integer<T>)
        return unboxInteger<T>(value);
    else if constexpr (std::is_same_v<T, double>)
        return unboxDouble(value);
    else if constexpr (std::is_same_v<T, float>)
        return unboxFloat(value);
    else if constexpr (std::is_same_v<T, QString>)
        return unboxString(value);
    else
        return unboxAny<T>(value);
}

template<class T>
std::optional<T> Decoder::unboxAny(const QJsonValue &value)
{
    using namespace detail;
    if constexpr (std::is_same_v<T, QDateTime>) {
        return unboxDate(value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return unboxData(value);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        return unboxUrl(value);
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.isObject())
            return std::nullopt;
        return value.toObject();
    } else if constexpr (IsStringMap<T>::value) {
        using V = typename IsStringMap<T>::Value;
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        T result;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            KeyScope key(*this, CodingKey::fromString(it.key()));
            if (std::optional<V> entry = unboxAny<V>(it.value()))
                result.insert(it.key(), std::move(*entry));
        }
        return result;
    } else {
        ValueScope scope(*this, value);
        if constexpr (declaredDefaultsRecord<T>)
            m_context->defaults.pushFrame();
        return decodeOwn<T>();
    }
}

template<class T>
T Decoder::transform()
{
    return detail::PlainInfo<T>::convert(*transformer(), *this);
}

template<class T>
T Decoder::decode()
{
    using namespace detail;
    if constexpr (Plain<T>) {
        if (std::optional<T> value = unbox<T>(currentValue()))
            return *value;
        switch (options().valueNotFoundDecodingStrategy.kind) {
        case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
            return declaredDefault<T>(typeDefault<T>());
        case ValueNotFoundDecodingStrategy::Kind::Custom:
            return transform<T>();
        case ValueNotFoundDecodingStrategy::Kind::Throw:
            break;
        }
        throw DecodingError::valueNotFound(typeName<T>(), m_path);
    } else {
        return decodeCurrentValue<T>();
    }
}

template<class T>
T Decoder::decodeOwn()
{
    using namespace detail;
    if constexpr (Plain<T>) {
        return decode<T>();
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return currentValue();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        return unkeyedContainer().array();
    } else if constexpr (IsOptional<T>::value) {
        if (decodeNil())
            return std::nullopt;
        return T(decode<typename IsOptional<T>::Inner>());
    } else if constexpr (IsList<T>::value) {
        using E = typename IsList<T>::Element;
        UnkeyedContainer container = unkeyedContainer();
        T result;
        result.reserve(container.count());
        while (!container.isAtEnd())
            result.append(container.decode<E>());
        return result;
    } else if constexpr (HasCodec<T>) {
        return Codec<T>::decode(*this);
    } else if constexpr (TextEnum<T>) {
        const auto find = [](const QString &raw) -> std::optional<T> {
            for (const auto &[value, text] : EnumTable<T>::values)
                if (raw == QLatin1String(text))
                    return value;
            return std::nullopt;
        };
        if constexpr (EnumWithFallback<T>) {
            const T fallback = declaredDefault<T>(EnumTable<T>::fallback);
            if (!currentValue().isString())
                return fallback;
            return find(decodeCurrentValue<QString>()).value_or(fallback);
        } else {
            const QString raw = decode<QString>();
            if (std::optional<T> value = find(raw))
                return *value;
            throw DecodingError::dataCorrupted(
                m_path, QStringLiteral("Cannot initialize ") + typeName<T>()
                            + QStringLiteral(" from invalid String value ") + raw);
        }
    } else if constexpr (Record<T>) {
        T record{};
        if constexpr (declaredDefaultsRecord<T>) {
            // Every declared default is in place before the first field is read, in field order.
            forEachField(T::fields, [&](const auto &field) {
                using F = std::remove_cvref_t<decltype(field)>;
                if constexpr (F::hasDefault) {
                    using M = typename F::Member;
                    DeclaredDefaultEntry entry;
                    M value = declaredAsMember<M>(field.declared);
                    if constexpr (IsList<M>::value || IsStringMap<M>::value || std::is_same_v<M, QJsonObject>
                                  || std::is_same_v<M, QJsonArray>)
                        entry.shape = encodeForShape(value);
                    entry.value = std::move(value);
                    for (const char *alternative : field.alternatives)
                        if (alternative)
                            entry.codingKeys << QString::fromUtf8(alternative);
                    m_context->defaults.add(std::move(entry));
                }
            });
        }
        KeyedContainer container = this->container();
        const KeyForm form = options().keyForm;
        forEachField(T::fields, [&](const auto &field) {
            using F = std::remove_cvref_t<decltype(field)>;
            using M = typename F::Member;
            const CodingKey key = CodingKey::field(fieldKey(field.name, field.wireKey, form));
            const DateDecodingStrategy *previous = m_date;
            DateDecodingStrategy own;
            if (field.dateFormat != DateFormat::Inherit) {
                own = dateStrategyFor(field.dateFormat);
                m_date = &own;
            }
            struct Restore
            {
                Decoder *decoder;
                const DateDecodingStrategy *date;
                ~Restore() { decoder->m_date = date; }
            } restore{this, previous};
            if constexpr (F::hasDefault)
                record.*(field.member) = container.template decodeDeclared<M>(key);
            else if constexpr (IsOptional<M>::value)
                record.*(field.member) = container.template decodeIfPresent<typename IsOptional<M>::Inner>(key);
            else
                record.*(field.member) = container.template decode<M>(key);
        });
        return record;
    } else {
        static_assert(sizeof(T) == 0, "no JSON description for this type: add fields, a Codec or an EnumTable");
    }
}

template<class T>
T Decoder::decodeCurrentValue()
{
    using namespace detail;
    using VK = ValueNotFoundDecodingStrategy::Kind;
    const VK strategy = options().valueNotFoundDecodingStrategy.kind;
    if constexpr (std::is_same_v<T, QDateTime> || std::is_same_v<T, QByteArray>) {
        std::optional<T> value;
        if constexpr (std::is_same_v<T, QDateTime>)
            value = unboxDate(currentValue());
        else
            value = unboxData(currentValue());
        if (value)
            return *value;
        switch (strategy) {
        case VK::Throw:
            throw DecodingError::valueNotFound(typeName<T>(), m_path);
        case VK::UseDefaultValue:
            if constexpr (std::is_same_v<T, QDateTime>)
                return declaredDefault<QDateTime>(dateDefault());
            else
                return declaredDefault<QByteArray>(QByteArray());
        case VK::Custom:
            break;
        }
        if constexpr (std::is_same_v<T, QDateTime>)
            return transformer()->toDate(*this);
        else
            return transformer()->toData(*this);
    } else {
        if (std::optional<T> value = unboxAny<T>(currentValue()))
            return *value;
        if (strategy == VK::Throw)
            throw DecodingError::valueNotFound(typeName<T>(), m_path);
        return genericDefault<T>();
    }
}

template<class T>
T Decoder::genericDefault()
{
    using namespace detail;
    if constexpr (IsList<T>::value || std::is_same_v<T, QJsonArray>)
        return T{};
    else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, int>
                       || std::is_same_v<T, double> || std::is_same_v<T, QByteArray>)
        return declaredDefault<T>(typeDefault<T>());
    else if constexpr (std::is_same_v<T, QDateTime>)
        return declaredDefault<QDateTime>(dateDefault());
    else if constexpr (std::is_same_v<T, QUrl>)
        return declaredDefault<QUrl>(QUrl());
    else if constexpr (IsOptional<T>::value)
        return T(genericDefault<typename IsOptional<T>::Inner>());
    else if constexpr (std::is_same_v<T, QJsonValue>)
        return QJsonValue(QJsonValue::Null);
    else {
        try {
            if (std::optional<T> value = unboxAny<T>(QJsonValue(QJsonObject())))
                return *value;
        } catch (const DecodingError &) {
            // a type that an empty object cannot produce has no default
        }
        throw DecodingError::dataCorrupted(m_path, QStringLiteral("Key: <") + printedPath(m_path)
                                                       + QStringLiteral("> cannot be decoded as default value."));
    }
}

template<class T>
std::optional<T> Decoder::decodeOptional(const QJsonValue &value, const CodingKey &key)
{
    if (std::optional<T> converted = unboxAny<T>(value))
        return converted;
    switch (options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return std::nullopt;
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        ValueScope scope(*this, value);
        if constexpr (std::is_same_v<T, QDateTime>)
            return transformer()->toOptionalDate(*this);
        else if constexpr (std::is_same_v<T, QByteArray>)
            return transformer()->toOptionalData(*this);
        else
            return transformer()->toOptionalURL(*this);
    }
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::keyNotFound(key, m_path);
}

// ---------------------------------------------------------------------------------------------
// Keyed container templates

template<class T>
T KeyedContainer::decode(const CodingKey &key)
{
    if constexpr (detail::Plain<T>)
        return decodePlain<T>(key);
    else
        return decodeGeneric<T>(key);
}

template<class T>
std::optional<T> KeyedContainer::decodeIfPresent(const CodingKey &key)
{
    if constexpr (detail::Plain<T>)
        return decodePlainIfPresent<T>(key);
    else
        return decodeGenericIfPresent<T>(key);
}

template<class T>
T KeyedContainer::decodePlain(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd()) {
        if (d.options().keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::UseDefaultValue)
            return d.declaredDefault<T>(Decoder::typeDefault<T>());
        throw DecodingError::keyNotFound(key, m_path);
    }
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    if (std::optional<T> value = d.unbox<T>(entry))
        return *value;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return d.declaredDefault<T>(Decoder::typeDefault<T>());
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        ValueScope value(d, entry);
        return detail::PlainInfo<T>::convert(*d.transformer(), d);
    }
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::valueNotFound(typeName<T>(), d.codingPath());
}

template<class T>
std::optional<T> KeyedContainer::decodePlainIfPresent(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd())
        return std::nullopt;
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    if (std::optional<T> value = d.unbox<T>(entry))
        return value;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return std::nullopt;
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        ValueScope value(d, entry);
        return detail::PlainInfo<T>::convertOptional(*d.transformer(), d);
    }
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::valueNotFound(typeName<T>(), d.codingPath());
}

template<class T>
T KeyedContainer::decodeEntry(const QJsonValue &entry)
{
    Decoder &d = *m_decoder;
    if (std::optional<T> value = d.unboxAny<T>(entry))
        return *value;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        throw DecodingError::valueNotFound(typeName<T>(), d.codingPath());
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return d.genericDefault<T>();
    case ValueNotFoundDecodingStrategy::Kind::Custom:
        break;
    }
    ValueScope value(d, entry);
    return d.decodeCurrentValue<T>();
}

template<class T>
T KeyedContainer::decodeGeneric(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd()) {
        if (d.options().keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::Throw)
            throw DecodingError::keyNotFound(key, m_path);
        PathScope scope(d, m_path, key);
        return d.genericDefault<T>();
    }
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    if constexpr (!detail::isText<T>) {
        if (entry.isString() && d.options().jsonStringDecodingStrategy.selects(key)) {
            if (std::optional<QJsonValue> parsed = Decoder::parseEmbeddedJSON(entry.toString())) {
                ValueScope value(d, *parsed);
                return d.decodeCurrentValue<T>();
            }
        }
    }
    return decodeEntry<T>(entry);
}

template<class T>
std::optional<T> KeyedContainer::decodeGenericIfPresent(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd())
        return std::nullopt;
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    if constexpr (std::is_same_v<T, QDateTime> || std::is_same_v<T, QByteArray> || std::is_same_v<T, QUrl>) {
        return d.decodeOptional<T>(entry, key);
    } else {
        if (entry.isNull())
            return std::nullopt;
        if constexpr (!detail::isText<T>) {
            if (entry.isString() && d.options().jsonStringDecodingStrategy.selects(key)) {
                if (std::optional<QJsonValue> parsed = Decoder::parseEmbeddedJSON(entry.toString()))
                    return d.unboxAny<T>(*parsed);
            }
        }
        if (std::optional<T> value = d.unboxAny<T>(entry))
            return value;
        switch (d.options().valueNotFoundDecodingStrategy.kind) {
        case ValueNotFoundDecodingStrategy::Kind::Throw:
            throw DecodingError::valueNotFound(typeName<T>(), d.codingPath());
        case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
            return std::nullopt;
        case ValueNotFoundDecodingStrategy::Kind::Custom:
            break;
        }
        // The generic optional conversion: a null becomes the declared default, anything else nothing.
        ValueScope value(d, entry);
        if (d.currentValueIsNull())
            return d.declaredDefaultOptional<T>();
        return std::nullopt;
    }
}

// Decodes the way a field carrying its own default does: the value, or its conversion, or
// the declared default, whatever the strategies say.
template<class T>
T KeyedContainer::decodeWrapper(const QJsonValue &value)
{
    Decoder &d = *m_decoder;
    ValueScope scope(d, value);
    DeclaredDefaultStack &stack = d.context().defaults;
    stack.isActive = true;
    std::optional<T> result;
    try {
        result = d.decode<T>();
    } catch (const DecodingError &) {
        // dropped: the declared default takes its place
    }
    if (!result) {
        const DeclaredDefaultEntry *entry = stack.peek();
        const T *declared = entry ? std::any_cast<T>(&entry->value) : nullptr;
        result = declared ? *declared : d.declaredDefault<T>(Decoder::typeDefault<T>());
    }
    stack.consume();
    stack.isActive = false;
    return std::move(*result);
}

template<class T>
T KeyedContainer::decodeDeclared(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd()) {
        if (const DeclaredDefaultEntry *entry = d.context().defaults.peek()) {
            for (const QString &alternative : entry->codingKeys) {
                it = m_object.constFind(alternative);
                if (it != m_object.constEnd())
                    break;
            }
        }
    }
    if (it == m_object.constEnd()) {
        if (d.options().keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::Throw)
            throw DecodingError::keyNotFound(key, m_path);
        PathScope scope(d, m_path, key);
        return decodeWrapper<T>(QJsonValue(QJsonObject()));
    }
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    // A text field keeps a text that looks like JSON: only non-text values are read from it.
    if constexpr (!detail::isText<T>) {
        if (entry.isString() && d.options().jsonStringDecodingStrategy.selects(key)) {
            if (std::optional<QJsonValue> parsed = Decoder::parseEmbeddedJSON(entry.toString()))
                return decodeWrapper<T>(*parsed);
        }
    }
    return decodeWrapper<T>(entry);
}

// ---------------------------------------------------------------------------------------------
// Unkeyed container templates

template<class T>
T UnkeyedContainer::missingElement(bool atEnd)
{
    Decoder &d = *m_decoder;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        ++m_index;
        return d.declaredDefault<T>(Decoder::typeDefault<T>());
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        const qint64 position = m_index++;
        if (atEnd)
            return detail::PlainInfo<T>::convert(*d.transformer(), d);
        ValueScope value(d, m_array.at(position));
        return detail::PlainInfo<T>::convert(*d.transformer(), d);
    }
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::unkeyedValueNotFound(typeName<T>(), m_path, m_index, atEnd);
}

template<class T>
T UnkeyedContainer::decode()
{
    Decoder &d = *m_decoder;
    if constexpr (detail::strategyDriven<T>) {
        if (isAtEnd())
            return missingElement<T>(true);
        PathScope scope(d, m_path, CodingKey::index(m_index));
        if (std::optional<T> value = d.unbox<T>(element())) {
            ++m_index;
            return *value;
        }
        return missingElement<T>(false);
    } else if constexpr (detail::Plain<T>) {
        if (isAtEnd())
            return d.declaredDefault<T>(T(0));
        PathScope scope(d, m_path, CodingKey::index(m_index));
        const std::optional<T> value = d.unbox<T>(element());
        ++m_index;
        return value ? *value : d.declaredDefault<T>(T(0));
    } else {
        if (isAtEnd())
            throw DecodingError::unkeyedValueNotFound(typeName<T>(), m_path, m_index, true);
        PathScope scope(d, m_path, CodingKey::index(m_index));
        if (std::optional<T> value = d.unboxAny<T>(element())) {
            ++m_index;
            return std::move(*value);
        }
        throw DecodingError::unkeyedValueNotFound(typeName<T>(), m_path, m_index, false);
    }
}

template<class T>
std::optional<T> UnkeyedContainer::decodeIfPresent()
{
    if (isAtEnd())
        return std::nullopt;
    if (decodeNil())
        return std::nullopt;
    return decode<T>();
}

} // namespace quillora::json
