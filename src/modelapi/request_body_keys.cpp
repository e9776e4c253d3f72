#include "modelapi/request_body_keys.h"

#include "json/field.h"

namespace quillora::jsonio {

QJsonObject withCodingKeys(const QJsonObject &object, std::initializer_list<const char *> codingKeys)
{
    QJsonObject out = object;
    for (const char *k : codingKeys) {
        const QString field = QString::fromLatin1(k);
        if (out.contains(field))
            continue;
        const QString wire = json::snakeCase(field);
        if (wire != field && object.contains(wire))
            out.insert(field, object.value(wire));
    }
    return out;
}

QJsonArray messagesToJson(const QList<ChatMessage> &messages)
{
    QJsonArray list;
    for (const ChatMessage &m : messages)
        list.append(m.toJson());
    return list;
}

QStringList requireStringList(const QJsonObject &o, const QString &key)
{
    (void)require(o, key);
    return *optionalStringList(o, key);
}

QMap<QString, qint64> requireIntMap(const QJsonObject &o, const QString &key)
{
    (void)require(o, key);
    return *optionalIntMap(o, key);
}

} // namespace quillora::jsonio
