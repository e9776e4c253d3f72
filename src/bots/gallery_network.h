#pragma once

#include "bots/gpt_list.h"
#include "server/network_api.h"

#include <QCoroTask>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace quillora {

// The template document on the maker's static web host. Never answered from a cache.
class NetworkAPIOpenGPTList : public NetworkAPI
{
public:
    explicit NetworkAPIOpenGPTList(QUrl base)
        : m_base(std::move(base))
    {
    }
    [[nodiscard]] QString path() const override
    {
        return QStringLiteral("/quillora/gpt_plus_templet.json");
    }
    [[nodiscard]] QUrl baseURL() const override { return m_base; }
    [[nodiscard]] std::optional<QNetworkRequest::CacheLoadControl> cachePolicy() const override
    {
        return QNetworkRequest::AlwaysNetwork;
    }

private:
    QUrl m_base;
};

// One use of a gallery app counted by the outside gallery service: a POST whose payload
// travels as the query item "json" after "batch=1", with no body.
class NetworkAPICheckOpenGPTPrompt : public NetworkAPI
{
public:
    NetworkAPICheckOpenGPTPrompt(QUrl base, QString json)
        : json(std::move(json))
        , m_base(std::move(base))
    {
    }
    QString json;
    [[nodiscard]] QString path() const override { return QStringLiteral("/api/trpc/app.incUsage"); }
    [[nodiscard]] HttpMethod method() const override { return HttpMethod::Post; }
    [[nodiscard]] QUrl baseURL() const override { return m_base; }
    [[nodiscard]] RequestTask task() const override;

private:
    QUrl m_base;
};

// Only https leaves the program; plain http is let through to this machine's loopback
// address when the caller allows it (tests).
[[nodiscard]] bool isAllowedGalleryUrl(const QUrl &url, bool allowLoopbackHttp = false);

// The runner of the two gallery calls. Every failure ends in no value (and a log line): no
// connection, a time-out, an error status, a body over the cap, a body that is not the record.
class GalleryNetworkInteractor
{
public:
    struct Config
    {
        QUrl templateBase; // the maker's static web host
        QUrl serviceBase; // the outside prompt-gallery service
        int timeoutMs = 20'000;
        qint64 maxBodyBytes = 4 * 1024 * 1024;
        bool allowLoopbackHttp = false;
        QNetworkAccessManager *network = nullptr; // the shared one when null

        // The hosts of the deployment settings ("staticWebHost", "galleryServiceUrl").
        [[nodiscard]] static Config fromDeployment();
    };

    static GalleryNetworkInteractor &shared();
    explicit GalleryNetworkInteractor(Config config = Config::fromDeployment());

    [[nodiscard]] const Config &config() const { return m_config; }
    // How many requests were sent (an address that is refused sends none).
    [[nodiscard]] int requestsSent() const { return m_sent; }

    // The body of a successful answer, or nothing.
    QCoro::Task<std::optional<QByteArray>> request(std::shared_ptr<const NetworkAPI> api);
    // The apps of the template document, or an empty list.
    QCoro::Task<QList<GPTListApp>> fetchOpenGPTList();
    // data.json of the service's answer, or nothing.
    QCoro::Task<std::optional<GPTListAppJson>> checkOpenGPTPrompt(const QString &appID);

private:
    Config m_config;
    int m_sent = 0;
};

} // namespace quillora
