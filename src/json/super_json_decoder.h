#pragma once

// The configurable front of the lenient decoder. Every decode site in the program uses the
// defaults of a new SuperJSONDecoder; the strategies exist for callers that must be strict.
// Include "json/record.h" to call decode<T>() (its templates live there).

#include "json/decoder.h"
#include <QStringList>

namespace quillora::json {

// The outcome of one decode: the value or the error, and for records the fields whose keys
// the top-level object held, so a trust boundary can refuse a document of defaults only.
template<class T> struct DecodeResult
{
    std::optional<T> value;
    std::optional<DecodingError> error;
    QStringList presentFields;

    [[nodiscard]] bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
    T &operator*() { return *value; }
    const T &operator*() const { return *value; }
    T *operator->() { return &*value; }
    const T *operator->() const { return &*value; }
    [[nodiscard]] bool present(const QString &fieldName) const
    {
        return presentFields.contains(fieldName);
    }
    [[nodiscard]] bool anyPresent() const { return !presentFields.isEmpty(); }
};

// Compact JSON text of an array or an object, as stored requests keep their bodies.
[[nodiscard]] QString jsonString(const QJsonArray &array);
[[nodiscard]] QString jsonString(const QJsonObject &object);

class SuperJSONDecoder
{
public:
    SuperJSONDecoder();
    virtual ~SuperJSONDecoder() = default;
    SuperJSONDecoder(const SuperJSONDecoder &) = default;
    SuperJSONDecoder &operator=(const SuperJSONDecoder &) = default;

    [[nodiscard]] virtual KeyNotFoundDecodingStrategy keyNotFoundDecodingStrategy() const
    {
        return m_keyNotFound;
    }
    virtual void setKeyNotFoundDecodingStrategy(KeyNotFoundDecodingStrategy s)
    {
        m_keyNotFound = s;
    }
    [[nodiscard]] virtual ValueNotFoundDecodingStrategy valueNotFoundDecodingStrategy() const
    {
        return m_valueNotFound;
    }
    virtual void setValueNotFoundDecodingStrategy(ValueNotFoundDecodingStrategy s)
    {
        m_valueNotFound = std::move(s);
    }
    [[nodiscard]] virtual NestedContainerDecodingStrategy nestedContainerDecodingStrategy() const
    {
        return m_nested;
    }
    virtual void setNestedContainerDecodingStrategy(NestedContainerDecodingStrategy s)
    {
        m_nested = s;
    }
    [[nodiscard]] virtual JSONStringDecodingStrategy jsonStringDecodingStrategy() const
    {
        return m_jsonString;
    }
    virtual void setJsonStringDecodingStrategy(JSONStringDecodingStrategy s)
    {
        m_jsonString = std::move(s);
    }

    DateDecodingStrategy dateDecodingStrategy;
    DataDecodingStrategy dataDecodingStrategy;
    NonConformingFloatDecodingStrategy nonConformingFloatDecodingStrategy;
    KeyDecodingStrategy keyDecodingStrategy;
    QVariantMap userInfo;
    Adaptations adaptations;

    [[nodiscard]] KeyForm keyForm() const { return m_keyForm; }
    void setKeyForm(KeyForm form) { m_keyForm = form; }

    // The snapshot one decode call works with; later changes do not reach a running call.
    [[nodiscard]] Options options() const;

    template<class T> DecodeResult<T> decode(const QByteArray &bytes) const;
    template<class T> DecodeResult<T> decode(const QJsonValue &value) const;
    // JSON text, such as a stored request or a base prompt kept as text (never a JSON string
    // value).
    template<class T> DecodeResult<T> decode(const QString &text) const
    {
        return decode<T>(text.toUtf8());
    }

    // Bytes to a parsed value; a bare number, string, boolean or null is accepted too.
    static std::optional<QJsonValue> parseFragment(
        const QByteArray &bytes, QString *error = nullptr);

private:
    template<class T> DecodeResult<T> decodeValue(const QJsonValue &top) const;

    KeyNotFoundDecodingStrategy m_keyNotFound = KeyNotFoundDecodingStrategy::UseDefaultValue;
    ValueNotFoundDecodingStrategy m_valueNotFound;
    NestedContainerDecodingStrategy m_nested;
    JSONStringDecodingStrategy m_jsonString;
    KeyForm m_keyForm = KeyForm::Stored;
};

} // namespace quillora::json
