#pragma once

#include "server/server_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quillora {

// The request layer's one error: callers read and may rewrite `message`; `name` records the
// "code" of an error body when there was one.
struct BaseError
{
    QString message;
    std::optional<QString> name;
};

// The error body a successful answer may carry: a non-zero "code" turns it into a failure.
struct NetworkErrorModel
{
    std::optional<QString> name;
    std::optional<QString> message;
    std::optional<qint64> code;

    static constexpr auto fields = std::tuple {
        serverField("name", &NetworkErrorModel::name),
        serverField("message", &NetworkErrorModel::message),
        serverField("code", &NetworkErrorModel::code),
    };

    static NetworkErrorModel fromJson(const QJsonObject &object);
};

} // namespace quillora
