#pragma once

// What the tests against the fake model server share: the settings pointed at the server, a
// handler over it, and a way to wait for a task that may fail.

#include "model_api_settings.h"
#include "modelapi/request_handler.h"
#include "platform/secret_store.h"
#include "support/fake_model_server.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <utility>

namespace quillora::test {

// QCoro::waitFor() never returns when the task throws, so failures are caught inside.
template<class T> std::pair<std::optional<T>, std::optional<ModelApiError>> run(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::optional<ModelApiError> error;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            value = co_await task;
        } catch (const ModelApiError &e) {
            error = e;
        }
    }());
    return {std::move(value), std::move(error)};
}

inline void setUserToken(std::optional<QString> token)
{
    SecretStore::shared().setValue(QStringLiteral("currentQuilloraUserToken"), std::move(token));
}

// Own-key mode against the server, with no sign-in token.
inline void useServer(const FakeModelServer &server)
{
    relayKey().setValue(false);
    customHostKey().setValue(server.baseUrl().toString());
    setUserToken(std::nullopt);
}

inline void resetServerSettings()
{
    relayKey().reset();
    customHostKey().reset();
    setUserToken(std::nullopt);
}

// Its own key "sk-test" and organisation "org-1"; in relay mode the server plays the relay.
inline RequestHandler serverHandler(QNetworkAccessManager &nam, const FakeModelServer &server)
{
    RequestHandler handler(
        nam, Configuration {QStringLiteral("sk-test"), QStringLiteral("org-1"), {}});
    handler.relayBase = server.baseUrl();
    return handler;
}

} // namespace quillora::test
