/*
 * Builds the errors that a failed decode ends in, and turns coding paths and keys into text for
 * them. The static factories word the message, pass it with the kind and path through make(), then
 * add whichever of type name, key or underlying text belongs to that failure. The message never
 * includes the path: what() appends it in dotted form when asked.
 */
#include "json/decoding_error.h"

namespace quillora::json {

QString CodingKey::description() const
{
    const QString type = own ? QStringLiteral("SuperJSONKey") : QStringLiteral("CodingKeys");
    const QString integer = intValue ? QString::number(*intValue) : QStringLiteral("nil");
    // The three-argument arg() substitutes in one pass, so a key that itself contains "%1" is
    // printed as it stands.
    return QStringLiteral("%1(stringValue: \"%2\", intValue: %3)").arg(type, stringValue, integer);
}

QString pathText(const CodingPath &path)
{
    // Keys "user" and "name" give "user.name"; an empty path gives an empty string.
    QStringList parts;
    parts.reserve(path.size());
    for (const CodingKey &key : path)
        parts << key.stringValue;
    return parts.join(QLatin1Char('.'));
}

QString printedPath(const CodingPath &path)
{
    QStringList parts;
    parts.reserve(path.size());
    for (const CodingKey &key : path)
        parts << key.description();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {

QString keyPart(const CodingKey &key)
{
    return key.description() + QStringLiteral(" (\"") + key.stringValue + QStringLiteral("\")");
}

DecodingError make(DecodingError::Kind kind, const CodingPath &path, QString text)
{
    DecodingError error;
    error.kind = kind;
    error.codingPath = path;
    error.message = std::move(text);
    return error;
}

} // namespace

const char *DecodingError::what() const noexcept
{
    // The bytes are kept in m_what because the caller gets a bare pointer. It stays valid until
    // the next what() call on this object or the object's destruction.
    m_what = (message + QStringLiteral(" (at ") + pathText() + QLatin1Char(')')).toUtf8();
    return m_what.constData();
}

QString valueKindDescription(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("a null value");
    case QJsonValue::Bool:
    // Booleans share the wording for numbers, so true found where a String was expected reads
    // "Expected to decode String but found a number instead."
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string/data");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("an undefined value");
}

DecodingError DecodingError::typeMismatch(
    const QString &type, const CodingPath &path, const QJsonValue &found)
{
    DecodingError error = make(Kind::TypeMismatch, path,
        QStringLiteral("Expected to decode ") + type + QStringLiteral(" but found ")
            + valueKindDescription(found) + QStringLiteral(" instead."));
    error.typeName = type;
    return error;
}

DecodingError DecodingError::keyNotFound(const CodingKey &key, const CodingPath &path)
{
    // The missing key is stored in error.key and named in the message, but not appended to the
    // path, so pathText() shows just the path passed in.
    DecodingError error = make(Kind::KeyNotFound, path,
        QStringLiteral("No value associated with key ") + keyPart(key) + QLatin1Char('.'));
    error.key = key;
    return error;
}

DecodingError DecodingError::valueNotFound(const QString &type, const CodingPath &path)
{
    return valueNotFound(type, path,
        QStringLiteral("Expected ") + type + QStringLiteral(" value but found null instead."));
}

DecodingError DecodingError::valueNotFound(
    const QString &type, const CodingPath &path, const QString &text)
{
    DecodingError error = make(Kind::ValueNotFound, path, text);
    error.typeName = type;
    return error;
}

DecodingError DecodingError::unkeyedValueNotFound(
    const QString &type, const CodingPath &path, qint64 index, bool atEnd)
{
    // The path is copied and extended by the index, so the error points at the element and the
    // caller's path stays unchanged.
    CodingPath elementPath = path;
    elementPath << CodingKey::index(index);
    // Both + chains belong to the second branch. At the end the message omits the type, though
    // typeName still carries it.
    return valueNotFound(type, elementPath,
        atEnd ? QStringLiteral("Unkeyed container is at end.")
              : QStringLiteral("Expected ") + type + QStringLiteral(" but found null instead."));
}

DecodingError DecodingError::nestedKeyNotFound(
    const CodingKey &key, const CodingPath &path, bool unkeyed)
{
    const QString container = unkeyed ? QStringLiteral("UnkeyedDecodingContainer")
                                      : QStringLiteral("KeyedDecodingContainer<CodingKeys>");
    DecodingError error = make(Kind::KeyNotFound, path,
        QStringLiteral("Cannot get ") + container + QStringLiteral(" -- no value found for key ")
            + keyPart(key));
    error.key = key;
    return error;
}

DecodingError DecodingError::dataCorrupted(
    const CodingPath &path, const QString &text, const QString &underlying)
{
    DecodingError error = make(Kind::DataCorrupted, path, text);
    // Kept apart from message, so what() does not show it.
    error.underlying = underlying;
    return error;
}

} // namespace quillora::json
