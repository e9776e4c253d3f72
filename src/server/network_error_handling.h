#pragma once

#include "server/network_result.h"

#include <QJsonObject>
#include <functional>
#include <optional>

namespace quillora {

using ErrorHandler = std::function<void(const BaseError &)>;
using ResponseHandler = std::function<void(const NetworkResponse &)>;

// Reports what went wrong with one result as a single BaseError, and lets the result pass on.
// An answer whose JSON body holds a text "error" reports it and still goes to onNext. For a
// failure the order of precedence is: the plugin's BaseError, then a JSON object body ("error"
// over "message", "404 Not Found" for 404, "😭 出现错误" when neither), then the body text of
// a status failure, then the failure's description.
void handleNetworkError(
    const NetworkResult &result, const ResponseHandler &onNext, const ErrorHandler &onError);

// The error a failure reports, as handleNetworkError() gives it.
BaseError errorOf(const NetworkFailure &failure);

// The body as a JSON object: nothing when it is not UTF-8 JSON holding an object.
std::optional<QJsonObject> bodyObject(const QByteArray &body);

} // namespace quillora
