#include "bots/lenient_body_reader.h"

#include "modelapi/json_io.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace quillora {

namespace {

// The value under the stored key, else under its snake_case form; undefined for null too.
QJsonValue lookup(const QJsonObject &o, const char *storedKey)
{
    const QString stored = QString::fromLatin1(storedKey);
    QJsonValue v = o.value(stored);
    if (v.isUndefined()) {
        const QString snake = jsonio::toSnakeCase(stored);
        if (snake != stored)
            v = o.value(snake);
    }
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

// A container written as JSON text inside a string.
QJsonValue unwrapText(const QJsonValue &v)
{
    if (!v.isString())
        return v;
    const QByteArray bytes = v.toString().trimmed().toUtf8();
    if (!bytes.startsWith('[') && !bytes.startsWith('{'))
        return v;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return v;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

std::optional<double> asDouble(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isBool())
        return v.toBool() ? 1.0 : 0.0;
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<qint64> asInt(const QJsonValue &v)
{
    if (v.isString()) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
    }
    const std::optional<double> d = asDouble(v);
    if (d && *d == std::trunc(*d) && std::abs(*d) < 9.0e15)
        return qint64(*d);
    return std::nullopt;
}

std::optional<bool> asBool(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> asString(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<QStringList> asStringList(const QJsonValue &raw)
{
    const QJsonValue v = unwrapText(raw);
    if (v.isArray()) {
        QStringList out;
        for (const QJsonValue &item : v.toArray()) {
            if (const auto s = asString(item))
                out << *s;
        }
        return out;
    }
    // A single text is a list of one, as the API itself accepts it.
    if (v.isString())
        return QStringList{v.toString()};
    return std::nullopt;
}

std::optional<QMap<QString, qint64>> asIntMap(const QJsonValue &raw)
{
    const QJsonValue v = unwrapText(raw);
    if (!v.isObject())
        return std::nullopt;
    QMap<QString, qint64> out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (const auto i = asInt(it.value()))
            out.insert(it.key(), *i);
    }
    return out;
}

template<class T, class F>
void take(const QJsonObject &o, const char *key, T &target, F convert)
{
    const QJsonValue v = lookup(o, key);
    if (v.isUndefined())
        return;
    if (auto converted = convert(v))
        target = std::move(*converted);
}

template<class T, class F>
void takeOptional(const QJsonObject &o, const char *key, std::optional<T> &target, F convert)
{
    const QJsonValue v = lookup(o, key);
    if (v.isUndefined())
        return;
    if (auto converted = convert(v))
        target = std::move(*converted);
}

std::optional<QJsonObject> parseObjectBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QList<ChatMessage> readMessages(const QJsonValue &raw)
{
    QList<ChatMessage> out;
    const QJsonValue v = unwrapText(raw);
    if (!v.isArray())
        return out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isObject())
            continue;
        try {
            out.append(ChatMessage::fromJson(item.toObject()));
        } catch (const JsonReadError &) {
            // A message that cannot be read is left out rather than failing the whole body.
        }
    }
    return out;
}

ChatRequestBody readChatBody(const QJsonObject &o)
{
    ChatRequestBody b;
    take(o, "model", b.model, asString);
    {
        const QJsonValue v = lookup(o, "messages");
        if (!v.isUndefined())
            b.messages = readMessages(v);
    }
    {
        const QJsonValue v = unwrapText(lookup(o, "functions"));
        if (v.isArray()) {
            QList<ChatFunction> functions;
            for (const QJsonValue &item : v.toArray()) {
                if (!item.isObject())
                    continue;
                try {
                    functions.append(ChatFunction::fromJson(item.toObject()));
                } catch (const JsonReadError &) {
                }
            }
            b.functions = functions;
        }
    }
    {
        const QJsonValue v = o.value(QStringLiteral("function_call"));
        if (v.isString())
            b.function_call = v.toString();
    }
    take(o, "temperature", b.temperature, asDouble);
    take(o, "topP", b.topP, asDouble);
    take(o, "n", b.n, asInt);
    take(o, "stream", b.stream, asBool);
    take(o, "stop", b.stops, asStringList);
    if (o.contains(QStringLiteral("stops")))
        take(o, "stops", b.stops, asStringList);
    takeOptional(o, "maxTokens", b.maxTokens, asInt);
    take(o, "presencePenalty", b.presencePenalty, asDouble);
    take(o, "frequencyPenalty", b.frequencyPenalty, asDouble);
    take(o, "logitBias", b.logitBias, asIntMap);
    takeOptional(o, "user", b.user, asString);
    return b;
}

CompletionRequestBody readCompletionBody(const QJsonObject &o)
{
    CompletionRequestBody b;
    take(o, "model", b.model, asString);
    take(o, "prompt", b.prompts, asStringList);
    if (o.contains(QStringLiteral("prompts")))
        take(o, "prompts", b.prompts, asStringList);
    takeOptional(o, "suffix", b.suffix, asString);
    take(o, "maxTokens", b.maxTokens, asInt);
    take(o, "temperature", b.temperature, asDouble);
    take(o, "topP", b.topP, asDouble);
    take(o, "n", b.n, asInt);
    take(o, "stream", b.stream, asBool);
    takeOptional(o, "logprobs", b.logprobs, asInt);
    take(o, "echo", b.echo, asBool);
    take(o, "stop", b.stops, asStringList);
    if (o.contains(QStringLiteral("stops")))
        take(o, "stops", b.stops, asStringList);
    take(o, "presencePenalty", b.presencePenalty, asDouble);
    take(o, "frequencyPenalty", b.frequencyPenalty, asDouble);
    take(o, "bestOf", b.bestOf, asInt);
    take(o, "logitBias", b.logitBias, asIntMap);
    takeOptional(o, "user", b.user, asString);
    return b;
}

std::optional<ChatRequestBody> readChatBody(const QByteArray &bytes)
{
    const auto object = parseObjectBytes(bytes);
    if (!object)
        return std::nullopt;
    return readChatBody(*object);
}

std::optional<CompletionRequestBody> readCompletionBody(const QByteArray &bytes)
{
    const auto object = parseObjectBytes(bytes);
    if (!object)
        return std::nullopt;
    return readCompletionBody(*object);
}

} // namespace quillora
