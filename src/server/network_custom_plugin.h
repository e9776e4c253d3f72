#pragma once

#include "server/network_result.h"

class QNetworkRequest;

namespace quillora {

class NetworkAPI;
class NetworkCookies;

// What every request runner does to a request before it goes and to its result before the
// caller sees it.
namespace NetworkCustomPlugin {

constexpr int requestTimeoutMs = 60'000;
constexpr int uploadTimeoutMs = 180'000;

// Uploads get three minutes, everything else one.
void prepare(QNetworkRequest &request, const RequestTask &task);

// Transport failures become a BaseError with a short message; answers outside 2xx become
// status failures; a 2xx answer has its cookies captured, and a JSON body with a non-zero
// "code" turns it into a failure carrying the body's "message".
NetworkResult process(NetworkResult result, NetworkCookies &cookies);

// The short message of a transport failure.
QString transportMessage(const QString &description);

} // namespace NetworkCustomPlugin

namespace CachePolicyPlugin {
// Requests that name a cache policy get it; the others keep the default.
void prepare(QNetworkRequest &request, const NetworkAPI &api);
} // namespace CachePolicyPlugin

} // namespace quillora
