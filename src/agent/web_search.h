#pragma once

#include "agent/agent_cancellation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillora {

// Where the web search goes and with which key.
struct WebSearchEndpoint
{
    QUrl base; // scheme, host and port (and a base path) of the service
    QString key; // the account key; never logged
};

// The deployment's "webSearchUrl", and the key from the secret store ("webSearchAPIKey"),
// else the deployment's "serpApiKey".
[[nodiscard]] WebSearchEndpoint currentWebSearchEndpoint();

// GET <base>/search?api_key=<key>&q=<query>, each value percent-encoded whole (a "+" or "&"
// in the query stays part of it). https, or http to this machine only, so the key never
// crosses the network in the clear; nullopt for any other address.
[[nodiscard]] std::optional<QUrl> webSearchUrl(
    const QUrl &base, const QString &key, const QString &query);

// A log text of a failed request without the URL's query, which holds the key.
[[nodiscard]] QString withoutQuery(QString text, const QUrl &url, const QString &key);

// A search answer is a page of results; a longer one is cut off as it arrives.
inline constexpr qint64 kMaxWebSearchBytes = 4 * 1024 * 1024;

// The observation for one query: the best short answer of the service, or the empty text
// (with one log line) when no address or key is set, the request fails, the service answers
// an error status, the body passes its cap or is no JSON. Cancelling aborts the request at once.
[[nodiscard]] QCoro::Task<QString> webSearch(QNetworkAccessManager *nam, WebSearchEndpoint endpoint,
    QString query, std::shared_ptr<AgentCancellation> cancel);

} // namespace quillora
