#include "account/authservice/token_extractor.h"

#include <QNetworkCookie>
#include <QNetworkReply>

namespace quillora {

TokenExtractor::TokenExtractor(Headers headers, bool xAuthEnabled)
    : m_headers(std::move(headers))
    , m_xAuthEnabled(xAuthEnabled)
{
}

std::optional<TokenExtractor> TokenExtractor::fromReply(
    const QNetworkReply *reply, bool xAuthEnabled)
{
    if (!reply || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return std::nullopt;
    return TokenExtractor(reply->rawHeaderPairs(), xAuthEnabled);
}

std::optional<QString> TokenExtractor::extract() const
{
    // The flag changes nothing: the header is looked at first either way.
    Q_UNUSED(m_xAuthEnabled);
    for (const auto &[name, value] : m_headers) {
        if (name.compare("X-Auth-Token", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    for (const auto &[name, value] : m_headers) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // Several cookies may share one header (joined by newlines or commas).
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(value)) {
            if (cookie.name() == "hanko")
                return QString::fromUtf8(cookie.value());
        }
    }
    return std::nullopt;
}

} // namespace quillora
