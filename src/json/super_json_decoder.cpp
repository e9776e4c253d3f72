/*
 * Gathers a decoder's settings into one Options value and turns raw bytes into a single JSON
 * value. Strategies held in private members are read through their virtual getters, while public
 * fields are copied directly. Parsing takes one of two routes, chosen by the first character that
 * is not white space.
 */
#include "json/super_json_decoder.h"

#include <QJsonDocument>

namespace quillora::json {

QString jsonString(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonString(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

SuperJSONDecoder::SuperJSONDecoder()
    : m_valueNotFound(ValueNotFoundDecodingStrategy::custom(std::make_shared<Transformer>()))
{
}

Options SuperJSONDecoder::options() const
{
    Options options;
    options.dateDecodingStrategy = dateDecodingStrategy;
    options.dataDecodingStrategy = dataDecodingStrategy;
    options.nonConformingFloatDecodingStrategy = nonConformingFloatDecodingStrategy;
    options.keyDecodingStrategy = keyDecodingStrategy;
    // Asking the virtual getters, not the members, lets a subclass that overrides one decide what
    // a decode call works with.
    options.keyNotFoundDecodingStrategy = keyNotFoundDecodingStrategy();
    options.valueNotFoundDecodingStrategy = valueNotFoundDecodingStrategy();
    options.nestedContainerDecodingStrategy = nestedContainerDecodingStrategy();
    options.jsonStringDecodingStrategy = jsonStringDecodingStrategy();
    options.userInfo = userInfo;
    options.keyForm = m_keyForm;
    options.adaptations = adaptations;
    return options;
}

std::optional<QJsonValue> SuperJSONDecoder::parseFragment(const QByteArray &bytes, QString *error)
{
    qsizetype start = 0;
    while (start < bytes.size()
        && (bytes.at(start) == ' ' || bytes.at(start) == '\t' || bytes.at(start) == '\n'
            || bytes.at(start) == '\r'))
        ++start;
    QJsonParseError parseError;
    // Blank input must stop here: wrapped as below it would become an empty array, and its size of
    // 0 would be reported as more than one value.
    if (start == bytes.size()) {
        if (error)
            *error = QStringLiteral("no value");
        return std::nullopt;
    }
    // The skipped white space only serves to pick the route; both parses still get the bytes from
    // the start.
    const char first = bytes.at(start);
    if (first == '{' || first == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            if (error)
                *error = parseError.errorString();
            return std::nullopt;
        }
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // Qt parses only objects and arrays at the top: a bare scalar is read as a one-element array.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    // The size check catches text such as 1,2, which wraps into the valid array [1,2] and would
    // otherwise pass as 1.
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                ? parseError.errorString()
                : QStringLiteral("more than one value");
        return std::nullopt;
    }
    return document.array().first();
}

KeyDecodingStrategy KeyDecodingStrategy::keyPathMapping(QHash<QStringList, QString> map)
{
    KeyDecodingStrategy strategy;
    strategy.kind = Kind::Custom;
    strategy.custom = [map = std::move(map)](const CodingPath &path) {
        if (path.isEmpty())
            return CodingKey::superKey();
        QStringList texts;
        texts.reserve(path.size());
        for (const CodingKey &key : path)
            texts << key.stringValue;
        // The whole path must match: an entry for the list a, b renames b inside a, but leaves a
        // top-level b as it was.
        const auto it = map.constFind(texts);
        if (it != map.constEnd())
            return CodingKey::fromString(it.value());
        return path.last();
    };
    return strategy;
}

} // namespace quillora::json
