#pragma once

#include "modelapi/chat_message.h"
#include "modelapi/json_io.h"

#include <initializer_list>

namespace quillora::jsonio {

// A body is read under its field names; a body written for the wire has them in snake_case.
// This copies each wire-form member under its field name when the field name is missing.
[[nodiscard]] QJsonObject withCodingKeys(const QJsonObject &object,
                                         std::initializer_list<const char *> codingKeys);

[[nodiscard]] QJsonArray messagesToJson(const QList<ChatMessage> &messages);
[[nodiscard]] std::optional<QList<ChatMessage>> optionalMessages(const QJsonObject &o, const QString &key);
[[nodiscard]] QStringList requireStringList(const QJsonObject &o, const QString &key);
[[nodiscard]] QMap<QString, qint64> requireIntMap(const QJsonObject &o, const QString &key);

} // namespace quillora::jsonio
