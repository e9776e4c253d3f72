#pragma once

// The lenient decoder's reading of JSON text. The bytes are parsed once with simdjson, as the
// strict reader parses them, and walked straight into the records, without a QJsonValue tree.
// The walk gives what the tree decoder (json/decoder.h) gives for the same text: a value that
// needs one of its conversions or defaults is handed, alone, to the tree decoder, and so is a
// field of a type the walk does not read itself (codecs, records with declared defaults, data,
// addresses, maps, JSON kept as it is). Configurations other than the lenient defaults, and
// text that the two parsers do not read alike, take the tree decoder from the start.
// Included by json/record.h.

#include "json/decoder.h"
#include "json/strict_decoder.h"
#include <QVarLengthArray>

namespace quillora::json::lenient {

using Element = simdjson::dom::element;

// Types the walk reads itself; any other field goes to the tree decoder whole.
template<class T> constexpr bool walked()
{
    using namespace detail;
    if constexpr (Plain<T> || std::is_same_v<T, QDateTime>)
        return true;
    else if constexpr (IsOptional<T>::value)
        return walked<typename IsOptional<T>::Inner>();
    else if constexpr (IsList<T>::value)
        return walked<typename IsList<T>::Element>();
    else if constexpr (HasCodec<T>)
        return false;
    else if constexpr (TextEnum<T>)
        return true;
    else if constexpr (Record<T>)
        return !declaredDefaultsRecord<T>;
    else
        return false;
}

// Whether a decode under these options may walk the parsed text.
[[nodiscard]] bool walkable(const Options &options);
// Whether Qt's parser and simdjson read these bytes alike: an object or an array at the top,
// and no number that underflows to zero (which Qt's parser refuses).
[[nodiscard]] bool readsAlike(QByteArrayView bytes);

// The number as Qt's parser gives it, or undefined for a value of another kind.
[[nodiscard]] QJsonValue numberValue(const Element &value);
// The value as the tree decoder sees it after Qt's parser.
[[nodiscard]] QJsonValue treeValue(const Element &value, bool carriesSurrogates);

// Parses into the thread's own parser (apart from the strict reader's, which a codec may use
// during a walk) and marks the thread as walking; a decode from text started during the walk
// takes the tree decoder. Throws DecodingError for text that simdjson does not read.
class Document
{
public:
    // The largest padded copy of a document a thread keeps between reads.
    static constexpr std::size_t kKeptPaddedCapacity = 4 * 1024 * 1024;

    explicit Document(QByteArrayView bytes);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    [[nodiscard]] const strict::Parsed &parsed() const { return m_parsed; }
    // True while a walk runs on this thread.
    [[nodiscard]] static bool walking();

private:
    strict::Parsed m_parsed;
};

// The keys of a record's fields in one form, as the walk compares them (UTF-8) and as coding
// paths name them.
template<class R, std::size_t N> struct RecordKeys
{
    std::array<std::string, N> utf8;
    std::array<QString, N> text;
};

template<class R> const auto &recordKeys(KeyForm form)
{
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
    const auto make = [](KeyForm keyForm) {
        RecordKeys<R, count> keys;
        std::size_t i = 0;
        detail::forEachField(R::fields, [&](const auto &field) {
            keys.text[i] = fieldKey(field.name, field.wireKey, keyForm);
            keys.utf8[i] = keys.text[i].toStdString();
            ++i;
        });
        return keys;
    };
    static const RecordKeys<R, count> stored = make(KeyForm::Stored);
    static const RecordKeys<R, count> wire = make(KeyForm::Wire);
    return form == KeyForm::Wire ? wire : stored;
}

class Walker
{
public:
    Walker(DecodeContext &context, bool carriesSurrogates)
        : m_tree(context, QJsonValue())
        , m_date(&context.options.dateDecodingStrategy)
        , m_form(context.options.keyForm)
        , m_carries(carriesSurrogates)
    {
    }

    // What Decoder::unboxAny gives for the same value. Not inline, so that a record's walk can
    // be made in one file and only declared in the others (QUILLORA_JSON_PART).
    template<class T> std::optional<T> unboxAny(const Element &value);

private:
    // A step of the coding path, made into CodingKeys only when the tree decoder needs them.
    struct Step
    {
        const QString *key;
        qint64 index;
    };
    class StepScope
    {
    public:
        StepScope(Walker &walker, Step step)
            : m_walker(walker)
        {
            walker.m_steps.append(step);
        }
        ~StepScope() { m_walker.m_steps.removeLast(); }
        StepScope(const StepScope &) = delete;
        StepScope &operator=(const StepScope &) = delete;

    private:
        Walker &m_walker;
    };

    [[nodiscard]] CodingPath path(qsizetype steps) const
    {
        CodingPath out;
        out.reserve(steps);
        for (qsizetype i = 0; i < steps; ++i)
            out.append(m_steps[i].key ? CodingKey::field(*m_steps[i].key)
                                      : CodingKey::index(m_steps[i].index));
        return out;
    }

    // Runs fn on the tree decoder placed where the walk is (the last `drop` steps left out).
    template<class Fn> decltype(auto) tree(Fn &&fn, qsizetype drop = 0)
    {
        struct Restore
        {
            Decoder &decoder;
            CodingPath saved;
            ~Restore() { decoder.exchangePath(std::move(saved)); }
        } restore {m_tree, m_tree.exchangePath(path(m_steps.size() - drop))};
        m_tree.setDateStrategy(m_date);
        return fn(m_tree);
    }

    // The same with the value as the tree decoder's current value.
    template<class Fn> decltype(auto) treeWith(const Element &value, Fn &&fn)
    {
        return tree([&](Decoder &d) -> decltype(auto) {
            ValueScope scope(d, treeValue(value, m_carries));
            return fn(d);
        });
    }

    [[nodiscard]] QString text(std::string_view utf8) const
    {
        return strict::text(utf8, m_carries);
    }

    // Decoder::unbox: a value of the plain type, or nothing.
    template<class T> std::optional<T> unboxPlain(const Element &value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            bool b = false;
            if (value.get_bool().get(b) != simdjson::SUCCESS)
                return std::nullopt;
            return b;
        } else if constexpr (std::is_same_v<T, QString>) {
            std::string_view s;
            if (value.get_string().get(s) != simdjson::SUCCESS)
                return std::nullopt;
            return text(s);
        } else {
            const QJsonValue number = numberValue(value);
            if (number.isUndefined())
                return std::nullopt;
            return m_tree.unbox<T>(number);
        }
    }

    std::optional<QDateTime> unboxDate(const Element &value)
    {
        using Kind = DateDecodingStrategy::Kind;
        if (m_date->kind == Kind::DeferredToDate || m_date->kind == Kind::SecondsSince1970
            || m_date->kind == Kind::MillisecondsSince1970) {
            const QJsonValue number = numberValue(value);
            if (number.isUndefined())
                return std::nullopt;
            m_tree.setDateStrategy(m_date);
            return m_tree.unboxDate(number);
        }
        return treeWith(value, [](Decoder &d) { return d.unboxDate(d.currentValue()); });
    }

    // Decoder::decode, the single-value read of the value.
    template<class T> T decodeValue(const Element &value)
    {
        if constexpr (detail::Plain<T>) {
            if (std::optional<T> plain = unboxPlain<T>(value))
                return *plain;
            return treeWith(value,
                [](Decoder &d) { return detail::PlainInfo<T>::convert(*d.transformer(), d); });
        } else {
            return currentValue<T>(value);
        }
    }

    // Decoder::decodeCurrentValue.
    template<class T> T currentValue(const Element &value)
    {
        if constexpr (std::is_same_v<T, QDateTime>) {
            if (std::optional<QDateTime> date = unboxDate(value))
                return *date;
            return treeWith(value, [](Decoder &d) { return d.transformer()->toDate(d); });
        } else {
            if (std::optional<T> read = unboxAny<T>(value))
                return std::move(*read);
            return tree([](Decoder &d) { return d.template genericDefault<T>(); });
        }
    }

    // A JSON object or array written inside a string, as the keyed container reads it.
    std::optional<QJsonValue> embedded(const Element &value) const
    {
        std::string_view s;
        if (value.get_string().get(s) != simdjson::SUCCESS || s.empty()
            || (s.front() != '{' && s.front() != '['))
            return std::nullopt;
        return Decoder::parseEmbeddedJSON(text(s));
    }

    // A field the walk does not read: the tree decoder's keyed container reads it from an
    // object that holds this one entry.
    template<class Read> decltype(auto) treeField(bool found, const Element &entry, Read &&read)
    {
        const QString &key = *m_steps.last().key;
        QJsonObject object;
        if (found)
            object.insert(key, treeValue(entry, m_carries));
        return tree(
            [&](Decoder &d) -> decltype(auto) {
                KeyedContainer container(d, object);
                return read(container, CodingKey::field(key));
            },
            1);
    }

    // KeyedContainer::decode for a field that is no optional.
    template<class M> M member(bool found, const Element &entry)
    {
        using namespace detail;
        if constexpr (Plain<M>) {
            if (!found)
                return Decoder::typeDefault<M>();
            return decodeValue<M>(entry);
        } else if constexpr (walked<M>()) {
            if (!found)
                return tree([](Decoder &d) { return d.template genericDefault<M>(); });
            if constexpr (!isText<M>) {
                if (const std::optional<QJsonValue> parsed = embedded(entry)) {
                    return tree([&](Decoder &d) {
                        ValueScope scope(d, *parsed);
                        return d.template decodeCurrentValue<M>();
                    });
                }
            }
            if (std::optional<M> read = unboxAny<M>(entry))
                return std::move(*read);
            return currentValue<M>(entry);
        } else {
            return treeField(found, entry,
                [](KeyedContainer &c, const CodingKey &key) { return c.template decode<M>(key); });
        }
    }

    // KeyedContainer::decodeIfPresent for an optional field.
    template<class T> std::optional<T> present(bool found, const Element &entry)
    {
        using namespace detail;
        if constexpr (walked<T>()) {
            if (!found)
                return std::nullopt;
            if constexpr (Plain<T>) {
                if (std::optional<T> plain = unboxPlain<T>(entry))
                    return plain;
                return treeWith(entry,
                    [](Decoder &d) { return PlainInfo<T>::convertOptional(*d.transformer(), d); });
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                if (std::optional<QDateTime> date = unboxDate(entry))
                    return date;
                return treeWith(
                    entry, [](Decoder &d) { return d.transformer()->toOptionalDate(d); });
            } else {
                if (entry.is_null())
                    return std::nullopt;
                if constexpr (!isText<T>) {
                    if (const std::optional<QJsonValue> parsed = embedded(entry))
                        return tree([&](Decoder &d) { return d.template unboxAny<T>(*parsed); });
                }
                return unboxAny<T>(entry);
            }
        } else {
            return treeField(found, entry, [](KeyedContainer &c, const CodingKey &key) {
                return c.template decodeIfPresent<T>(key);
            });
        }
    }

    template<class T> T list(const Element &value)
    {
        using E = typename detail::IsList<T>::Element;
        T result;
        simdjson::dom::array array;
        // Null or another kind: the empty container of the lenient defaults.
        if (value.get_array().get(array) != simdjson::SUCCESS)
            return result;
        result.reserve(qsizetype(array.size()));
        qint64 index = 0;
        for (const Element item : array) {
            StepScope step(*this, {nullptr, index});
            result.append(listElement<E>(item, index));
            ++index;
        }
        return result;
    }

    // UnkeyedContainer::decode.
    template<class E> E listElement(const Element &item, qint64 index)
    {
        using namespace detail;
        if constexpr (strategyDriven<E>) {
            return decodeValue<E>(item);
        } else if constexpr (Plain<E>) {
            return unboxPlain<E>(item).value_or(E(0));
        } else {
            if (std::optional<E> read = unboxAny<E>(item))
                return std::move(*read);
            throw DecodingError::unkeyedValueNotFound(
                typeName<E>(), path(m_steps.size() - 1), index, false);
        }
    }

    template<class T> std::optional<T> enumValue(const Element &value)
    {
        std::string_view s;
        const bool isString = value.get_string().get(s) == simdjson::SUCCESS;
        if (isString) {
            const QString raw = text(s);
            for (const auto &[item, name] : EnumTable<T>::values)
                if (raw == QLatin1String(name))
                    return item;
        }
        if constexpr (detail::EnumWithFallback<T>)
            return EnumTable<T>::fallback;
        else
            return treeWith(
                value, [](Decoder &d) { return d.template unboxAny<T>(d.currentValue()); });
    }

    template<class R> R record(const Element &value)
    {
        static_assert(!detail::declaredDefaultsRecord<R>);
        constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
        const auto &keys = recordKeys<R>(m_form);
        std::array<Element, count> entries {};
        std::array<bool, count> found {};
        simdjson::dom::object object;
        // Anything but an object reads as an empty one: every field takes its default.
        if (value.get_object().get(object) == simdjson::SUCCESS) {
            for (const auto member : object) {
                // A key given twice keeps its last value, as Qt's parser keeps it.
                for (std::size_t i = 0; i < count; ++i) {
                    if (member.key == keys.utf8[i]) {
                        entries[i] = member.value;
                        found[i] = true;
                    }
                }
            }
        }
        R out {};
        const auto &table = walkSlots<R>();
        for (std::size_t at = 0; at < count; ++at) {
            FieldDateScope date(m_date, table[at].date);
            StepScope step(*this, {&keys.text[at], 0});
            table[at].read(*this, found[at], entries[at], table[at].at(out));
        }
        return out;
    }

    // One field of a record in the walk's table (see detail::TreeSlot).
    template<class R> struct Slot
    {
        DateFormat date;
        void *(*at)(R &);
        void (*read)(Walker &, bool found, const Element &entry, void *member);
    };

    template<class M> static void readField(Walker &w, bool found, const Element &entry, void *out)
    {
        if constexpr (detail::IsOptional<M>::value)
            *static_cast<M *>(out) = w.present<typename detail::IsOptional<M>::Inner>(found, entry);
        else
            *static_cast<M *>(out) = w.member<M>(found, entry);
    }

    template<class R, std::size_t... I> static auto makeSlots(std::index_sequence<I...>)
    {
        return std::array<Slot<R>, sizeof...(I)> {Slot<R> {std::get<I>(R::fields).dateFormat,
            &detail::fieldAt<R, I>, &readField<detail::FieldMember<R, I>>}...};
    }

    template<class R> static const auto &walkSlots()
    {
        static const auto table = makeSlots<R>(std::make_index_sequence<detail::fieldCount<R>>());
        return table;
    }

    Decoder m_tree;
    const DateDecodingStrategy *m_date;
    KeyForm m_form;
    bool m_carries;
    QVarLengthArray<Step, 16> m_steps;
};

template<class T> std::optional<T> Walker::unboxAny(const Element &value)
{
    using namespace detail;
    if constexpr (std::is_same_v<T, QDateTime>)
        return unboxDate(value);
    else if constexpr (Plain<T>)
        return decodeValue<T>(value);
    else if constexpr (IsOptional<T>::value)
        return value.is_null() ? T() : T(decodeValue<typename IsOptional<T>::Inner>(value));
    else if constexpr (IsList<T>::value)
        return list<T>(value);
    else if constexpr (TextEnum<T>)
        return enumValue<T>(value);
    else if constexpr (walked<T>())
        return record<T>(value);
    else // never walked; made only where a record's part is instantiated whole
        return treeWith(value, [](Decoder &d) { return d.template unboxAny<T>(d.currentValue()); });
}

// The fields whose keys the top-level object holds, as detail::presentFields gives them.
template<class R> QStringList presentFields(const Element &top, KeyForm form)
{
    simdjson::dom::object object;
    if (top.get_object().get(object) != simdjson::SUCCESS)
        return {};
    const auto has = [&object](std::string_view key) {
        for (const auto member : object)
            if (member.key == key)
                return true;
        return false;
    };
    const auto &keys = recordKeys<R>(form);
    QStringList present;
    std::size_t i = 0;
    detail::forEachField(R::fields, [&](const auto &field) {
        bool found = has(keys.utf8[i++]);
        for (const char *alternative : field.alternatives)
            found = found || (alternative && has(alternative));
        if (found)
            present << QString::fromUtf8(field.name);
    });
    return present;
}

} // namespace quillora::json::lenient
