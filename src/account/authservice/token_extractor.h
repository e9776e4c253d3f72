#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class QNetworkReply;

namespace quillora {

// Takes the session token out of an answer of the authentication service: the header
// "X-Auth-Token" when present (whatever it holds), else the value of the cookie named exactly
// "hanko" among the Set-Cookie headers, whatever its attributes.
class TokenExtractor
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    TokenExtractor(Headers headers, bool xAuthEnabled);
    // Nothing when the reply is no HTTP answer (it has no status).
    static std::optional<TokenExtractor> fromReply(const QNetworkReply *reply, bool xAuthEnabled);

    // The token, or nothing when the answer carries none.
    [[nodiscard]] std::optional<QString> extract() const;

private:
    Headers m_headers;
    bool m_xAuthEnabled;
};

} // namespace quillora
