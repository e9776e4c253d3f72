#pragma once

#include "server/network_result.h"

#include <QCoroTask>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace quillora {

class NetworkAPI;

using ProgressHandler = std::function<void(double)>;

// The product server answers with small JSON envelopes; a larger answer is cut off and fails.
inline constexpr qint64 kMaxServerAnswerBytes = 8 * 1024 * 1024;

// Sends one request over the program's shared network manager and gives its result after the
// plugin has processed it (time-outs, cookies, status and error-body failures). A server that
// stops answering ends in the request's time-out, never in a hang. progress receives the
// upload fraction (0 to 1) while the body goes out.
QCoro::Task<NetworkResult> sendRequest(std::shared_ptr<const NetworkAPI> api,
    ProgressHandler progress = {}, QNetworkAccessManager *network = nullptr);

} // namespace quillora
