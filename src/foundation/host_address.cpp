/*
 * Reduces a typed server address to scheme, host and port, or says why it is refused. Checks run
 * from empty text through address form to scheme, and the first failure decides the refusal.
 */
#include "foundation/host_address.h"

#include <QHostAddress>

namespace quillora {

bool isLoopbackHost(const QString &host)
{
    // The name is compared as text because QHostAddress reads only numeric addresses and does no
    // lookup.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

HostAddress parseHostAddress(const QString &text)
{
    using Refusal = HostAddress::Refusal;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {{}, Refusal::Empty};
    // Added before parsing, since "api.example.com:8443" alone would have its host read as a
    // scheme.
    const QString withScheme
        = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {{}, Refusal::Invalid};
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {{}, Refusal::Invalid};
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return {{}, Refusal::Invalid};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host()))
            return {{}, Refusal::Insecure};
    } else if (scheme != QLatin1String("https")) {
        return {{}, Refusal::Invalid};
    }
    QUrl out;
    out.setScheme(scheme);
    out.setHost(url.host());
    // With no port given, port() is -1, which leaves the port unset here too.
    out.setPort(url.port());
    return {out, Refusal::None};
}

} // namespace quillora
