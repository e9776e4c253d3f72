#include "modelapi/request_body_keys.h"

namespace quillora::jsonio {

void copyWireKey(QJsonObject &out, const QJsonObject &object, const QString &field)
{
    if (out.contains(field))
        return;
    const QString wire = json::snakeCase(field);
    if (wire != field && object.contains(wire))
        out.insert(field, object.value(wire));
}

QJsonArray messagesToJson(const QList<ChatMessage> &messages)
{
    QJsonArray list;
    for (const ChatMessage &m : messages)
        list.append(m.toJson());
    return list;
}

} // namespace quillora::jsonio
