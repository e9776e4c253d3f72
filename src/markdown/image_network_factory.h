#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

class QQmlEngine;

namespace quillora {

// The only way images named by an answer reach the network: https and data: URLs only, no
// redirect to a less safe scheme, at most kMaxImageBytes per image, decoded under QImageReader's
// allocation limit, cached on disk.
class ImageNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
    static constexpr int kAllocationLimitMb = 128;
    static constexpr qint64 kMaxCacheBytes = 100 * 1024 * 1024;
    // Set on a reply cut off for carrying more than kMaxImageBytes.
    static constexpr char kOverCapProperty[] = "quillora.overCap";

    explicit ImageNetworkAccessManager(QObject *parent = nullptr);

    // Whether a URL may be fetched at all.
    [[nodiscard]] static bool isAllowed(const QUrl &url);

protected:
    QNetworkReply *createRequest(
        Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    // A reply from the disk cache when it holds the picture and it is still fresh, else null.
    QNetworkReply *fromFreshCache(const QNetworkRequest &request);
};

class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // Installs the shared factory in an engine and sets the process's decoding limit.
    static void install(QQmlEngine &engine);
};

} // namespace quillora
