/*
 * Reads typed values out of a JSON object by key, or out of a JSON array in order, through a
 * decoder that both containers point to. A read looks up the entry, opens a PathScope for its
 * position and asks the decoder to unbox it; if that yields nothing, the type and the decoder's
 * options decide between a default, a custom conversion and a DecodingError. Which route a type
 * takes is settled at compile time by the traits in `detail`. The decoder has to outlive the
 * containers, and a scope has to stay open while the decoder works on the entry.
 */
#pragma once

// The keyed and unkeyed containers of the lenient decoder. Included by json/decoder.h, after
// the decoder they read through; include that header, not this one.

namespace quillora::json {

// A JSON object being read key by key.
class KeyedContainer
{
public:
    KeyedContainer(Decoder &decoder, const QJsonObject &object);

    [[nodiscard]] const CodingPath &codingPath() const { return m_path; }
    [[nodiscard]] const QJsonObject &object() const { return m_object; }
    [[nodiscard]] QStringList allKeys() const { return m_object.keys(); }
    [[nodiscard]] bool contains(const CodingKey &key) const
    {
        // Only stringValue takes part in the lookup; intValue is ignored. An entry that holds null
        // counts as contained.
        return m_object.contains(key.stringValue);
    }
    [[nodiscard]] bool contains(const QString &key) const { return m_object.contains(key); }

    bool decodeNil(const CodingKey &key);
    template<class T> T decode(const CodingKey &key);
    template<class T> std::optional<T> decodeIfPresent(const CodingKey &key);
    template<class T> T decode(const QString &key) { return decode<T>(CodingKey::field(key)); }
    template<class T> std::optional<T> decodeIfPresent(const QString &key)
    {
        return decodeIfPresent<T>(CodingKey::field(key));
    }

    KeyedContainer nestedContainer(const CodingKey &key);
    UnkeyedContainer nestedUnkeyedContainer(const CodingKey &key);
    Decoder superDecoder();
    Decoder superDecoder(const CodingKey &key);

    // A field with a declared default: its entry is the first of the top frame.
    template<class T> T decodeDeclared(const CodingKey &key);

private:
    template<class T> T decodePlain(const CodingKey &key);
    template<class T> std::optional<T> decodePlainIfPresent(const CodingKey &key);
    template<class T> T decodeGeneric(const CodingKey &key);
    template<class T> std::optional<T> decodeGenericIfPresent(const CodingKey &key);
    template<class T> T decodeEntry(const QJsonValue &entry);
    template<class T> T decodeWrapper(const QJsonValue &value);
    QJsonObject nestedObject(const CodingKey &key, bool &found);

    // Shared, not owned: the path, the current value and the stack of declared defaults that the
    // reads work with belong to this decoder.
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
    // Uses >= because missingElement() may move m_index beyond the end when it supplies a default
    // or a converted value there.
    [[nodiscard]] bool isAtEnd() const { return m_index >= count(); }
    [[nodiscard]] qint64 currentIndex() const { return m_index; }

    bool decodeNil();
    template<class T> T decode();
    template<class T> std::optional<T> decodeIfPresent();
    KeyedContainer nestedContainer();
    UnkeyedContainer nestedUnkeyedContainer();
    Decoder superDecoder();

private:
    template<class T> T missingElement(bool atEnd);
    // Callers check isAtEnd() first, so m_index refers to an existing element here.
    [[nodiscard]] QJsonValue element() const { return m_array.at(m_index); }

    Decoder *m_decoder;
    QJsonArray m_array;
    CodingPath m_path;
    // Position of the next element to read. A decode() that finds no value and throws for it
    // leaves the index where it was.
    qint64 m_index = 0;
};

// ---------------------------------------------------------------------------------------------
// Keyed container templates

template<class T> T KeyedContainer::decode(const CodingKey &key)
{
    // The trait is tested at compile time, so just one of the two routes is instantiated for a
    // given T.
    if constexpr (detail::Plain<T>)
        return decodePlain<T>(key);
    else
        return decodeGeneric<T>(key);
}

template<class T> std::optional<T> KeyedContainer::decodeIfPresent(const CodingKey &key)
{
    if constexpr (detail::Plain<T>)
        return decodePlainIfPresent<T>(key);
    else
        return decodeGenericIfPresent<T>(key);
}

// Tells two failures apart: a missing key is settled by keyNotFoundDecodingStrategy, while an
// entry that unbox() gets no value from is settled by valueNotFoundDecodingStrategy.
template<class T> T KeyedContainer::decodePlain(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd()) {
        if (d.options().keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::UseDefaultValue)
            return d.declaredDefault<T>(Decoder::typeDefault<T>());
        // No scope is open yet, so the error carries the path of the object and names the key
        // separately.
        throw DecodingError::keyNotFound(key, m_path);
    }
    const QJsonValue entry = it.value();
    // Has to stay open through the strategies below: the error at the end takes its path from the
    // decoder, not from m_path.
    PathScope scope(d, m_path, key);
    if (std::optional<T> value = d.unbox<T>(entry))
        return *value;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        return d.declaredDefault<T>(Decoder::typeDefault<T>());
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        // The conversion is handed the decoder but not the entry, so the entry has to be made the
        // decoder's current value while it runs.
        ValueScope value(d, entry);
        return detail::PlainInfo<T>::convert(*d.transformer(), d);
    }
    case ValueNotFoundDecodingStrategy::Kind::Throw:
        break;
    }
    throw DecodingError::valueNotFound(typeName<T>(), d.codingPath());
}

// A missing key gives nothing here, whatever the strategies are. UseDefaultValue also gives
// nothing instead of a default, and Throw still throws for an entry that is present but yields no
// value.
template<class T> std::optional<T> KeyedContainer::decodePlainIfPresent(const CodingKey &key)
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

// Expects the caller to have opened the PathScope for the entry, as the error takes its path from
// the decoder. Custom leaves the switch and decodes T again, with the entry as the decoder's
// current value.
template<class T> T KeyedContainer::decodeEntry(const QJsonValue &entry)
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

template<class T> T KeyedContainer::decodeGeneric(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd()) {
        if (d.options().keyNotFoundDecodingStrategy == KeyNotFoundDecodingStrategy::Throw)
            throw DecodingError::keyNotFound(key, m_path);
        // Unlike the throw above, the default is built inside the scope of the key, because
        // genericDefault() works through the decoder.
        PathScope scope(d, m_path, key);
        return d.genericDefault<T>();
    }
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    // For a selected key, a string entry such as "{\"a\":1}" is parsed and T is decoded from the
    // resulting object. If the text does not parse, the string itself goes on to decodeEntry().
    // Text types skip this step and keep the string as it is.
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

template<class T> std::optional<T> KeyedContainer::decodeGenericIfPresent(const CodingKey &key)
{
    Decoder &d = *m_decoder;
    const auto it = m_object.constFind(key.stringValue);
    if (it == m_object.constEnd())
        return std::nullopt;
    const QJsonValue entry = it.value();
    PathScope scope(d, m_path, key);
    // For these three types decodeOptional() decides alone, with the key at hand; neither the null
    // check nor the strategies below apply to them.
    if constexpr (std::is_same_v<T,
                      QDateTime> || std::is_same_v<T, QByteArray> || std::is_same_v<T, QUrl>) {
        return d.decodeOptional<T>(entry, key);
    } else {
        // A null gives nothing before any strategy is asked, so Throw does not turn an explicit
        // null into an error here.
        if (entry.isNull())
            return std::nullopt;
        if constexpr (!detail::isText<T>) {
            if (entry.isString() && d.options().jsonStringDecodingStrategy.selects(key)) {
                // Once the text has parsed, the result of unboxAny() is final: if it is empty the
                // field is empty, and the strategies are not consulted.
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
        // The generic optional conversion: a null becomes the declared default, anything else
        // nothing.
        ValueScope value(d, entry);
        if (d.currentValueIsNull())
            return d.declaredDefaultOptional<T>();
        return std::nullopt;
    }
}

// Decodes the way a field carrying its own default does: the value, or its conversion, or
// the declared default, whatever the strategies say.
template<class T> T KeyedContainer::decodeWrapper(const QJsonValue &value)
{
    Decoder &d = *m_decoder;
    ValueScope scope(d, value);
    DeclaredDefaultStack &stack = d.context().defaults;
    // Set only while this field is decoded, and cleared at the end once its entry has been
    // consumed.
    stack.isActive = true;
    std::optional<T> result;
    try {
        result = d.decode<T>();
    } catch (const DecodingError &) {
        // dropped: the declared default takes its place
    }
    if (!result) {
        // Must run before consume(), while the field's own entry can still be peeked at. The
        // pointer form of any_cast gives null instead of throwing if the stored type is not
        // exactly T, and declaredDefault() then supplies the value.
        const DeclaredDefaultEntry *entry = stack.peek();
        const T *declared = entry ? std::any_cast<T>(&entry->value) : nullptr;
        result = declared ? *declared : d.declaredDefault<T>(Decoder::typeDefault<T>());
    }
    // Each run that gets here uses up one entry, whether the value came from the JSON or from the
    // default, so that the next declared field finds its own entry.
    stack.consume();
    stack.isActive = false;
    return std::move(*result);
}

// The field's own key wins over the alternatives in its stack entry, which are tried in their
// listed order. With the alternatives a and b and an object that has only b, the value of b is
// used.
template<class T> T KeyedContainer::decodeDeclared(const CodingKey &key)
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
        // A missing field is decoded from an empty object. A type that can be built from one
        // yields that result; one that raises a DecodingError gets its declared default from
        // decodeWrapper().
        return decodeWrapper<T>(QJsonValue(QJsonObject()));
    }
    const QJsonValue entry = it.value();
    // The path and the JSON string strategy go by the field's own key, even if the entry was found
    // under an alternative one.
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

template<class T> T UnkeyedContainer::missingElement(bool atEnd)
{
    Decoder &d = *m_decoder;
    switch (d.options().valueNotFoundDecodingStrategy.kind) {
    case ValueNotFoundDecodingStrategy::Kind::UseDefaultValue:
        ++m_index;
        return d.declaredDefault<T>(Decoder::typeDefault<T>());
    case ValueNotFoundDecodingStrategy::Kind::Custom: {
        // The index moves on before the conversion, so the old position is kept to fetch the
        // element. At the end there is no element, and the conversion runs without a ValueScope of
        // its own.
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

template<class T> T UnkeyedContainer::decode()
{
    Decoder &d = *m_decoder;
    // Tested before Plain, so a type that satisfies both traits follows the strategies. The other
    // two branches ignore them: plain types fall back to a default and the remaining types throw.
    if constexpr (detail::strategyDriven<T>) {
        if (isAtEnd())
            return missingElement<T>(true);
        // Adds a step such as "Index 3" to the path when m_index is 3. It is still open when
        // missingElement() is called for this element.
        PathScope scope(d, m_path, CodingKey::index(m_index));
        if (std::optional<T> value = d.unbox<T>(element())) {
            ++m_index;
            return *value;
        }
        return missingElement<T>(false);
    } else if constexpr (detail::Plain<T>) {
        // Reading a plain type past the end gives the default, with T(0) as fallback, and does not
        // move the index.
        if (isAtEnd())
            return d.declaredDefault<T>(T(0));
        PathScope scope(d, m_path, CodingKey::index(m_index));
        const std::optional<T> value = d.unbox<T>(element());
        // Moves on whether or not a value came out, so an element without a usable value is
        // replaced by the default and the next read takes the one after it.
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
        // The index has not moved, so the error names the failing element and the caller can still
        // read it as another type.
        throw DecodingError::unkeyedValueNotFound(typeName<T>(), m_path, m_index, false);
    }
}

// Being at the end and a positive decodeNil() both give nothing. decode() runs only after both
// have said no, and its rules for unusable elements then apply, errors included.
template<class T> std::optional<T> UnkeyedContainer::decodeIfPresent()
{
    if (isAtEnd())
        return std::nullopt;
    if (decodeNil())
        return std::nullopt;
    return decode<T>();
}

} // namespace quillora::json
