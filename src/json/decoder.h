/*
 * Decodes a JSON tree into C++ types chosen at compile time. A typed read goes from decode to
 * unboxing, which pushes the value and hands it to decodeOwn; that branches by type and, for
 * records, opens a container that calls back for the members. When unboxing yields nothing, the
 * strategy in the options chooses an error, a default or the transformer. Decoders of one call
 * share a context with the options and the pending declared defaults, which are queued in field
 * order before a record's fields are read. The templates need complete container types, so the
 * containers header is included after Decoder is defined.
 */
#pragma once

// The lenient decoder's walk over a parsed JSON tree: the inner decoder with its value stack
// and coding path, the scopes that keep both in order, the unboxing rules and the defaults. The
// keyed and unkeyed containers are in json/containers.h, which this header includes. Records
// normally never touch this file directly (see json/record.h); a hand-written codec
// (json::Codec<T>) receives a Decoder and reads through it.

#include "json/coding_key.h"
#include "json/decoder_traits.h"
#include "json/decoding_error.h"
#include "json/field.h"
#include "json/options.h"
#include "json/transformer.h"
#include <any>

namespace quillora::json {

// One declared default: the value a field declares and other keys it may be found under.
struct DeclaredDefaultEntry
{
    // Holds the field's member type exactly. std::any_cast does not convert, so a default stored
    // as int is not found by a request for double.
    std::any value;
    QJsonValue shape; // the value as JSON when it is a list or a map, for nested containers
    QStringList codingKeys;
};

// Declared defaults of the fields being decoded. It lives inside one decode call, so an
// entry can never reach another call, another record or another thread.
class DeclaredDefaultStack
{
public:
    // A frame belongs to a record being decoded and works as a queue: its first entry is the
    // default of the field whose turn it is. Nested records put their frames on top.
    QList<QList<DeclaredDefaultEntry>> frames;
    // While this is false, declaredDefault and declaredDefaultOptional act as if nothing were
    // declared, even with entries waiting.
    bool isActive = false;

    [[nodiscard]] const DeclaredDefaultEntry *peek() const
    {
        if (frames.isEmpty() || frames.last().isEmpty())
            return nullptr;
        return &frames.last().first();
    }
    void pushFrame()
    {
        // An empty frame on top is reused, so repeated calls without an add in between do not pile
        // up empty frames.
        if (!frames.isEmpty() && frames.last().isEmpty())
            return;
        frames.append(QList<DeclaredDefaultEntry>());
    }
    void add(DeclaredDefaultEntry entry)
    {
        // Queuing a default switches lookups off, so defaults being gathered for a nested record
        // are not mistaken for the one a field has asked for.
        isActive = false;
        if (frames.isEmpty())
            frames.append(QList<DeclaredDefaultEntry>());
        frames.last().append(std::move(entry));
    }
    void consume()
    {
        // Empty frames on top hold nothing to remove and are dropped first, so that removeFirst
        // works on a frame with an entry. With no frames left the call does nothing.
        while (!frames.isEmpty() && frames.last().isEmpty())
            frames.removeLast();
        if (!frames.isEmpty())
            frames.last().removeFirst();
        // A frame that has just run empty goes too, which brings the enclosing record's next entry
        // back to the top: from [[b], [x]] one call leaves [[b]], and peek then returns b.
        while (!frames.isEmpty() && frames.last().isEmpty())
            frames.removeLast();
    }
};

// What one decode call shares between all its decoders and containers.
struct DecodeContext
{
    // Decoders point to these options and, by default, to the date strategy inside them, so the
    // context must stay in place while decoders use it.
    Options options;
    DeclaredDefaultStack defaults;
};

class KeyedContainer;
class UnkeyedContainer;

// The date strategy a field's own format stands for.
DateDecodingStrategy dateStrategyFor(DateFormat format);
// The JSON form of a declared list or map, for nested containers that take it as their default.
template<class T> QJsonValue encodeForShape(const T &value);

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

    // The reference points into m_storage, and a push may move that storage. Call this again after
    // a push instead of keeping the reference. The stack must not be empty.
    [[nodiscard]] const QJsonValue &currentValue() const { return m_storage.last(); }
    [[nodiscard]] bool currentValueIsNull() const { return currentValue().isNull(); }
    // The current value read by the plain unboxing rules, without any strategy.
    template<class T> std::optional<T> unboxCurrent() { return unboxAny<T>(currentValue()); }

    KeyedContainer container();
    UnkeyedContainer unkeyedContainer();
    // A single value needs no container of its own, since the decoder's current value already is
    // that value.
    Decoder &singleValueContainer() { return *this; }
    [[nodiscard]] bool decodeNil() const { return currentValueIsNull(); }
    // Single-value decode of the current value, with the value-not-found strategy.
    template<class T> T decode();

    // Unboxing: a value of the target type, or nothing. Dates and data may throw.
    std::optional<bool> unboxBool(const QJsonValue &value) const;
    template<class I> std::optional<I> unboxInteger(const QJsonValue &value) const;
    std::optional<double> unboxDouble(const QJsonValue &value) const;
    std::optional<float> unboxFloat(const QJsonValue &value) const;
    std::optional<QString> unboxString(const QJsonValue &value) const;
    std::optional<QDateTime> unboxDate(const QJsonValue &value);
    std::optional<QByteArray> unboxData(const QJsonValue &value);
    std::optional<QUrl> unboxUrl(const QJsonValue &value) const;
    template<class T> std::optional<T> unbox(const QJsonValue &value);
    template<class T> std::optional<T> unboxAny(const QJsonValue &value);
    template<class T> T decodeCurrentValue();
    template<class T> T genericDefault();
    template<class T>
    std::optional<T> decodeOptional(const QJsonValue &value, const CodingKey &key);

    // Defaults: the declared default of the field being decoded when it has this type.
    template<class T> T declaredDefault(T fallback) const;
    template<class T> std::optional<T> declaredDefaultOptional() const;
    template<class T> static T typeDefault();
    [[nodiscard]] QDateTime dateDefault() const;
    static QDateTime referenceDate();

    [[nodiscard]] const DateDecodingStrategy &dateStrategy() const { return *m_date; }
    // The decoder does not own the strategy; the caller keeps it alive for as long as it is set.
    void setDateStrategy(const DateDecodingStrategy *strategy) { m_date = strategy; }
    [[nodiscard]] JSONTransformer *transformer() const;

    // A JSON object or array written inside a string, or nothing.
    static std::optional<QJsonValue> parseEmbeddedJSON(const QString &text);

    // A push needs exactly one matching pop, also when an error is thrown, so ValueScope is the
    // usual way to call this pair. KeyScope does the same for pushKey and popKey.
    void push(const QJsonValue &value) { m_storage.append(value); }
    void pop() { m_storage.removeLast(); }
    void pushKey(CodingKey key) { m_path.append(std::move(key)); }
    void popKey() { m_path.removeLast(); }
    // Returns the former path, so PathScope can put it back when it ends.
    CodingPath exchangePath(CodingPath path) { return std::exchange(m_path, std::move(path)); }

private:
    template<class T> T decodeOwn();
    template<class T> T transform();

    DecodeContext *m_context;
    // The bottom entry is the value the decoder was built with; the entries above it are values
    // being read further in.
    QList<QJsonValue> m_storage;
    CodingPath m_path;
    // Not owned: it points to the strategy in the options, to one handed over by setDateStrategy,
    // or to the one inside a live FieldDateScope.
    const DateDecodingStrategy *m_date;
};

// Pushes a value for the length of a scope, so every exit pops it, errors included.
class ValueScope
{
public:
    ValueScope(Decoder &decoder, const QJsonValue &value)
        : m_decoder(decoder)
    {
        decoder.push(value);
    }
    ~ValueScope() { m_decoder.pop(); }
    // A copy would pop the same value a second time, so the scopes cannot be copied.
    ValueScope(const ValueScope &) = delete;
    ValueScope &operator=(const ValueScope &) = delete;

private:
    Decoder &m_decoder;
};

// Puts a field's own date format in place of the date strategy in use for the length of a scope.
class FieldDateScope
{
public:
    // Takes the decoder's pointer by reference, since the scope must change the pointer itself and
    // restore it later.
    FieldDateScope(const DateDecodingStrategy *&current, DateFormat format)
        : m_current(current)
        , m_previous(current)
    {
        // Inherit leaves the strategy alone, so the fields of a nested record follow the format of
        // the field that holds the record unless they name their own.
        if (format != DateFormat::Inherit) {
            m_own = dateStrategyFor(format);
            // The decoder now points at a member of this object, so the scope has to stay where it
            // is until the destructor restores the previous pointer.
            current = &m_own;
        }
    }
    ~FieldDateScope() { m_current = m_previous; }
    FieldDateScope(const FieldDateScope &) = delete;
    FieldDateScope &operator=(const FieldDateScope &) = delete;

private:
    const DateDecodingStrategy *&m_current;
    const DateDecodingStrategy *m_previous;
    DateDecodingStrategy m_own;
};

// Adds one key to the path for the length of a scope. It suits reads that start from the decoder's
// present path, such as map entries; containers use PathScope, because the decoder may stand
// elsewhere by then.
class KeyScope
{
public:
    KeyScope(Decoder &decoder, CodingKey key)
        : m_decoder(decoder)
    {
        decoder.pushKey(std::move(key));
    }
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
    PathScope(Decoder &decoder, const CodingPath &base, CodingKey key)
        : m_decoder(decoder)
    {
        const CodingPath &now = decoder.codingPath();
        // The usual case: the decoder still stands at this container, judged by path length and
        // last key, so one key is appended and no path is copied.
        if (now.size() == base.size() && (base.isEmpty() || now.last() == base.last())) {
            decoder.pushKey(std::move(key));
        } else {
            // The decoder stands elsewhere. With a base of [a, b] and a decoder at [a, c, d], the
            // path becomes [a, b, key], and [a, c, d] is kept for the destructor.
            CodingPath path = base;
            path.append(std::move(key));
            m_saved = decoder.exchangePath(std::move(path));
            m_exchanged = true;
        }
    }
    ~PathScope()
    {
        // Undoes whichever of the two ways the constructor took; popping a key after an exchange
        // would leave the wrong path on the decoder.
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

} // namespace quillora::json

#include "json/containers.h"

namespace quillora::json {

// ---------------------------------------------------------------------------------------------
// Adaptations (json::Adaptations): a record's object is adapted member by member before the
// record reads it, by the field's type.

namespace detail {

// A list or an object written as JSON text, blanks around allowed; otherwise the value itself.
QJsonValue unwrapJsonText(const QJsonValue &value);
// The number a value stands for under Adaptations::numberTexts; undefined for the default.
QJsonValue adaptedNumber(const QJsonValue &value, bool whole);

// One field of a record in the tree decoder's table (records without declared defaults).
template<class R> struct TreeSlot
{
    const char *name;
    const char *wireKey;
    DateFormat date;
    // Returns the address of the field's member inside the given record, untyped so that fields of
    // different types fit in one table.
    void *(*at)(R &);
    // Reads the field and stores it at the address that at returned. The two pointers must come
    // from the same field, because read casts the address back to that member's type.
    void (*read)(KeyedContainer &, const CodingKey &, void *member);
};

template<class M> void readTreeField(KeyedContainer &container, const CodingKey &key, void *member)
{
    // Optional members are read by their inner type through decodeIfPresent, and other members
    // through decode, where a missing value follows the container's rules.
    if constexpr (IsOptional<M>::value)
        *static_cast<M *>(member)
            = container.template decodeIfPresent<typename IsOptional<M>::Inner>(key);
    else
        *static_cast<M *>(member) = container.template decode<M>(key);
}

template<class R, std::size_t... I> auto makeTreeSlots(std::index_sequence<I...>)
{
    // Expands to one slot per field in the order of R::fields, with both function pointers
    // instantiated for the same index so that they agree on the member type.
    return std::array<TreeSlot<R>, sizeof...(I)> {TreeSlot<R> {std::get<I>(R::fields).name,
        std::get<I>(R::fields).wireKey, std::get<I>(R::fields).dateFormat, &fieldAt<R, I>,
        &readTreeField<FieldMember<R, I>>}...};
}

template<class R> const auto &treeSlots()
{
    // Built once for a record type, on first use, and shared by later decodes.
    static const auto table = makeTreeSlots<R>(std::make_index_sequence<fieldCount<R>>());
    return table;
}

template<class T> constexpr bool isRecordList = false;
// Lists of records or of codec types are the ones from which unreadable entries can be dropped one
// by one; lists of plain values are not covered.
template<class E> constexpr bool isRecordList<QList<E>> = Record<E> || HasCodec<E>;

template<class T> bool sameKind(const QJsonValue &value)
{
    // Whole-number fields accept 3.0 but not 3.5. Types without a branch here, dates and enums
    // with a text form among them, count as matching and are left to their own readers.
    if constexpr (std::is_same_v<T, QString>)
        return value.isString();
    else if constexpr (std::is_same_v<T, bool>)
        return value.isBool();
    else if constexpr (std::is_floating_point_v<T>)
        return value.isDouble();
    else if constexpr (Integer<T>)
        return value.isDouble() && value.toDouble() == std::trunc(value.toDouble());
    else if constexpr (IsList<T>::value || std::is_same_v<T, QJsonArray>)
        return value.isArray();
    else if constexpr (Record<T> || IsStringMap<T>::value || std::is_same_v<T, QJsonObject>)
        return value.isObject();
    else
        return true;
}

template<class T> QJsonValue adaptedValue(const QJsonValue &value, const Adaptations &adaptations)
{
    // For an optional the check is left to the recursive call below, which tests the value against
    // the inner type.
    if constexpr (!IsOptional<T>::value) {
        if (adaptations.sameKindOnly && !sameKind<T>(value))
            return QJsonValue(QJsonValue::Undefined);
    }
    if constexpr (IsOptional<T>::value) {
        return adaptedValue<typename IsOptional<T>::Inner>(value, adaptations);
    } else if constexpr (std::is_floating_point_v<T> || Integer<T>) {
        // With the adaptation switched off, control reaches the final return and the value goes on
        // unchanged. The same holds for the branches that follow.
        if (adaptations.numberTexts)
            return adaptedNumber(value, std::is_integral_v<T>);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (adaptations.textAsList) {
            const QJsonValue unwrapped = unwrapJsonText(value);
            // The text "a" becomes the list ["a"], while text that holds a JSON list becomes that
            // list. A value that was neither goes on as it is.
            return unwrapped.isString() ? QJsonValue(QJsonArray {unwrapped}) : unwrapped;
        }
    } else if constexpr (std::is_same_v<T, QString>) {
        if (adaptations.textOnlyFromValues && (value.isArray() || value.isObject()))
            return QJsonValue(QJsonValue::Undefined);
    } else if constexpr (isRecordList<T>) {
        if (adaptations.dropUnreadableEntries) {
            const QJsonValue unwrapped = unwrapJsonText(value);
            // A value that is no list, even after unwrapping, is reported as undefined, so the
            // field takes its default.
            return unwrapped.isArray() ? unwrapped : QJsonValue(QJsonValue::Undefined);
        }
    }
    return value;
}

// The object with each field's member adapted; a member that takes its default (a null
// among them) is left out.
template<class R> QJsonObject adaptedObject(const QJsonObject &object, const Options &options)
{
    const Adaptations &adaptations = options.adaptations;
    // Starting from a copy keeps the members that no field describes.
    QJsonObject adapted = object;
    forEachField(R::fields, [&](const auto &field) {
        using M = typename std::remove_cvref_t<decltype(field)>::Member;
        const QString &key = fieldKey(field.name, field.wireKey, options.keyForm);
        QJsonValue value = object.value(key);
        if (value.isUndefined() && adaptations.wireKeys)
            value = object.value(fieldKey(field.name, field.wireKey, KeyForm::Wire));
        // Removed first and put back if it adapts, so a null or unusable value looks like a
        // missing key to the container, and the field takes its missing-key path.
        adapted.remove(key);
        if (value.isNull() || value.isUndefined())
            return;
        if (QJsonValue member = adaptedValue<M>(value, adaptations); !member.isUndefined())
            adapted.insert(key, member);
    });
    return adapted;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Decoder templates

template<class T> T Decoder::typeDefault()
{
    using namespace detail;
    // The last resort when no default is declared. Dates give the 2001 reference date here,
    // whereas decodeCurrentValue and genericDefault ask dateDefault, which follows the strategy.
    // Enums without a fallback and other class types are value-initialized.
    if constexpr (std::is_same_v<T, bool>)
        return false;
    else if constexpr (std::is_arithmetic_v<T>)
        return T(0);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return referenceDate();
    else if constexpr (EnumWithFallback<T>)
        return EnumTable<T>::fallback;
    else
        return T {};
}

template<class T> T Decoder::declaredDefault(T fallback) const
{
    const DeclaredDefaultStack &stack = m_context->defaults;
    if (!stack.isActive)
        return fallback;
    // Looks without removing: the entry stays queued until consume is called, so asking twice
    // gives the same answer.
    const DeclaredDefaultEntry *entry = stack.peek();
    if (!entry)
        return fallback;
    if (const T *value = std::any_cast<T>(&entry->value))
        return *value;
    // A nested container asks for an object or array, but the entry holds the field's own list or
    // map type, so the cast above fails and the JSON form prepared beside it is used.
    if constexpr (std::is_same_v<T, QJsonObject>) {
        if (entry->shape.isObject())
            return entry->shape.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (entry->shape.isArray())
            return entry->shape.toArray();
    }
    return fallback;
}

template<class T> std::optional<T> Decoder::declaredDefaultOptional() const
{
    const DeclaredDefaultStack &stack = m_context->defaults;
    if (!stack.isActive)
        return std::nullopt;
    const DeclaredDefaultEntry *entry = stack.peek();
    if (!entry)
        return std::nullopt;
    if (const T *value = std::any_cast<T>(&entry->value))
        return *value;
    // The declared default may itself be stored as an optional; an empty one then gives an empty
    // result, the same as no default.
    if (const auto *value = std::any_cast<std::optional<T>>(&entry->value))
        return *value;
    return std::nullopt;
}

template<class I> std::optional<I> Decoder::unboxInteger(const QJsonValue &value) const
{
    if (value.type() != QJsonValue::Double)
        return std::nullopt;
    // toInteger returns the given 0 when the number is not a whole number in the signed 64-bit
    // range, so a 0 here is ambiguous and the block below tells a true zero from a failure.
    const qint64 integer = value.toInteger(0);
    if (integer == 0) {
        const double number = value.toDouble();
        if (number == 0.0)
            return I(0);
        // Integral values above the signed range still fit the unsigned 64-bit widths.
        if constexpr (std::is_unsigned_v<I> && sizeof(I) == 8) {
            // For example 1e19 lies above the signed 64-bit limit of about 9.22e18 but fits a
            // quint64. The upper bound is strict, because 2^64 itself would overflow the cast.
            if (number >= 0x1p63 && number < 0x1p64 && std::floor(number) == number)
                return I(number);
        }
        return std::nullopt;
    }
    // Checks the target width without sign surprises: 300 for a quint8 or -1 for an unsigned type
    // yields nothing instead of wrapping.
    if (!std::in_range<I>(integer))
        return std::nullopt;
    return I(integer);
}

template<class T> std::optional<T> Decoder::unbox(const QJsonValue &value)
{
    using namespace detail;
    // These types are read directly, without the strategy. A Plain type must have a branch here or
    // in unboxAny; otherwise unbox, unboxAny, decodeOwn and decode would call one another without
    // end.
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

template<class T> std::optional<T> Decoder::unboxAny(const QJsonValue &value)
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
            // Puts the entry's key on the path, so an error inside the entry names it. An entry
            // that yields nothing is left out of the map, while one that throws ends the whole
            // read.
            KeyScope key(*this, CodingKey::fromString(it.key()));
            if (std::optional<V> entry = unboxAny<V>(it.value()))
                result.insert(it.key(), std::move(*entry));
        }
        return result;
    } else {
        // decodeOwn works on the current value, so the value is pushed first. These types return a
        // filled optional or throw; they do not report failure by an empty result.
        ValueScope scope(*this, value);
        if constexpr (declaredDefaultsRecord<T>)
            m_context->defaults.pushFrame();
        return decodeOwn<T>();
    }
}

template<class T> T Decoder::transform()
{
    return detail::PlainInfo<T>::convert(*transformer(), *this);
}

template<class T> T Decoder::decode()
{
    using namespace detail;
    if constexpr (Plain<T>) {
        if (std::optional<T> value = unbox<T>(currentValue()))
            return *value;
        // Reached when the value did not fit. The default is the declared one if its type matches,
        // otherwise the type's own; the custom case passes this decoder to the transformer with
        // the failed value still current.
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

template<class T> T Decoder::decodeOwn()
{
    using namespace detail;
    if constexpr (Plain<T>) {
        return decode<T>();
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return currentValue();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        // Goes through a container instead of reading the value directly, so null and mismatches
        // follow the nested container strategy.
        return unkeyedContainer().array();
    } else if constexpr (IsOptional<T>::value) {
        // Null is an empty optional; another value that does not fit the inner type follows that
        // type's strategy and does not become empty by itself.
        if (decodeNil())
            return std::nullopt;
        return T(decode<typename IsOptional<T>::Inner>());
    } else if constexpr (IsList<T>::value) {
        using E = typename IsList<T>::Element;
        UnkeyedContainer container = unkeyedContainer();
        T result;
        result.reserve(container.count());
        while (!container.isAtEnd()) {
            if constexpr (isRecordList<T>) {
                if (options().adaptations.dropUnreadableEntries) {
                    // The entry gets a decoder with its own value stack and path, and taking it
                    // has already moved the list on, so each continue goes to the next element.
                    Decoder entry = container.superDecoder();
                    if (!entry.currentValue().isObject())
                        continue;
                    // Decoding errors alone are swallowed, so other exceptions still reach the
                    // caller. A list such as [1, {...}] loses the 1 before this, as it is no
                    // object.
                    try {
                        if (std::optional<E> value = entry.unboxAny<E>(entry.currentValue()))
                            result.append(std::move(*value));
                    } catch (const DecodingError &) {
                        // an entry that does not read is left out
                    }
                    continue;
                }
            }
            result.append(container.decode<E>());
        }
        return result;
    } else if constexpr (HasCodec<T>) {
        return Codec<T>::decode(*this);
    } else if constexpr (TextEnum<T>) {
        // Compares text exactly, case included, and returns the first table entry that matches.
        const auto find = [](const QString &raw) -> std::optional<T> {
            for (const auto &[value, text] : EnumTable<T>::values)
                if (raw == QLatin1String(text))
                    return value;
            return std::nullopt;
        };
        if constexpr (EnumWithFallback<T>) {
            // The declared default takes precedence over the table's fallback. It serves for a
            // value that is no text as well as for text the table does not know.
            const T fallback = declaredDefault<T>(EnumTable<T>::fallback);
            if (!currentValue().isString())
                return fallback;
            return find(decodeCurrentValue<QString>()).value_or(fallback);
        } else {
            // Without a fallback the text itself follows the value-not-found strategy, so a
            // default string may come back here; it still has to be in the table, or the read
            // throws.
            const QString raw = decode<QString>();
            if (std::optional<T> value = find(raw))
                return *value;
            throw DecodingError::dataCorrupted(m_path,
                QStringLiteral("Cannot initialize ") + typeName<T>()
                    + QStringLiteral(" from invalid String value ") + raw);
        }
    } else if constexpr (Record<T>) {
        T record {};
        if constexpr (declaredDefaultsRecord<T>) {
            // Every declared default is in place before the first field is read, in field order.
            forEachField(T::fields, [&](const auto &field) {
                using F = std::remove_cvref_t<decltype(field)>;
                if constexpr (F::hasDefault) {
                    using M = typename F::Member;
                    DeclaredDefaultEntry entry;
                    M value = declaredAsMember<M>(field.declared);
                    if constexpr (IsList<M>::value || IsStringMap<M>::value
                        || std::is_same_v<M, QJsonObject> || std::is_same_v<M, QJsonArray>)
                        entry.shape = encodeForShape(value);
                    // Moved last, because the JSON form above is encoded from the same value.
                    entry.value = std::move(value);
                    for (const char *alternative : field.alternatives)
                        if (alternative)
                            entry.codingKeys << QString::fromUtf8(alternative);
                    m_context->defaults.add(std::move(entry));
                }
            });
        }
        // Lives until the record is finished, so the adapted object stays the current value while
        // fields are read and is then popped. It must be set before the container is opened, which
        // reads the current value. Values that are not objects are left to the container's
        // strategy.
        std::optional<ValueScope> adapted;
        if (options().adaptations.any() && currentValue().isObject())
            adapted.emplace(
                *this, QJsonValue(adaptedObject<T>(currentValue().toObject(), options())));
        KeyedContainer container = this->container();
        const KeyForm form = options().keyForm;
        if constexpr (declaredDefaultsRecord<T>) {
            // Fields are visited in the same order in which their defaults were queued, so the
            // front of the queue can match the field being read. Changing one order without the
            // other would hand fields the wrong defaults.
            forEachField(T::fields, [&](const auto &field) {
                using F = std::remove_cvref_t<decltype(field)>;
                using M = typename F::Member;
                const CodingKey key = CodingKey::field(fieldKey(field.name, field.wireKey, form));
                // Created anew for each field, so one field's date format has ended before the
                // next field begins.
                FieldDateScope date(m_date, field.dateFormat);
                if constexpr (F::hasDefault)
                    record.*(field.member) = container.template decodeDeclared<M>(key);
                else if constexpr (IsOptional<M>::value)
                    record.*(field.member)
                        = container.template decodeIfPresent<typename IsOptional<M>::Inner>(key);
                else
                    record.*(field.member) = container.template decode<M>(key);
            });
        } else {
            // Without declared defaults the fields can be read from the type's shared table, in
            // the same field order and with the same date scope as above.
            for (const TreeSlot<T> &slot : treeSlots<T>()) {
                const CodingKey key = CodingKey::field(fieldKey(slot.name, slot.wireKey, form));
                FieldDateScope date(m_date, slot.date);
                slot.read(container, key, slot.at(record));
            }
        }
        return record;
    } else {
        static_assert(sizeof(T) == 0,
            "no JSON description for this type: add fields, a Codec or an EnumTable");
    }
}

template<class T> T Decoder::decodeCurrentValue()
{
    using namespace detail;
    using VK = ValueNotFoundDecodingStrategy::Kind;
    const VK strategy = options().valueNotFoundDecodingStrategy.kind;
    // Dates and byte arrays report failure by an empty optional, so the strategy is applied here,
    // and a custom strategy reaches the transformer's method for that type.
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
        // Types in this branch have no transformer call, so the custom strategy ends in the
        // generic default just as the default strategy does.
        return genericDefault<T>();
    }
}

template<class T> T Decoder::genericDefault()
{
    using namespace detail;
    // Lists start empty here without a look at the declared default.
    if constexpr (IsList<T>::value || std::is_same_v<T, QJsonArray>)
        return T {};
    else if constexpr (
        std::is_same_v<T,
            QString> || std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, QByteArray>)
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
        // Tries to build the type from an empty object: a record whose fields can be absent comes
        // out with its defaults, and a type that throws on it ends in the error below.
        try {
            if (std::optional<T> value = unboxAny<T>(QJsonValue(QJsonObject())))
                return *value;
        } catch (const DecodingError &) {
            // a type that an empty object cannot produce has no default
        }
        throw DecodingError::dataCorrupted(m_path,
            QStringLiteral("Key: <") + printedPath(m_path)
                + QStringLiteral("> cannot be decoded as default value."));
    }
}

template<class T>
std::optional<T> Decoder::decodeOptional(const QJsonValue &value, const CodingKey &key)
{
    // Handles a value that is present; if it does not convert, the strategy decides between an
    // empty optional, the transformer and an error.
    if (std::optional<T> converted = unboxAny<T>(value))
        return converted;
    switch (options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return std::nullopt;
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        ValueScope scope(*this, value);
        // The value is pushed for the transformer to read. Types other than QDateTime and
        // QByteArray take the URL conversion, so T must accept its result.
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

} // namespace quillora::json
