#pragma once

#include "server/base_error.h"
#include "server/network_api.h"

#include <QByteArray>
#include <QUrl>
#include <optional>
#include <variant>

namespace quillora {

// An HTTP answer as the request layer sees it.
struct NetworkResponse
{
    int statusCode = 0;
    QByteArray body;
    HeaderList headers; // in the order they came
    QUrl url;
};

// Why a request did not give a usable answer.
struct NetworkFailure
{
    enum class Kind {
        Transport, // no answer: description holds the network layer's text
        Underlying, // wrapped by the plugin: error holds the BaseError
        Status, // an answer outside 2xx: response holds it
    };
    Kind kind = Kind::Transport;
    QString description;
    std::optional<BaseError> error;
    std::optional<NetworkResponse> response;
};

using NetworkResult = std::variant<NetworkResponse, NetworkFailure>;

} // namespace quillora
