/*
 * Builds the JSON body that ends a passkey registration, reads the answer to it, and converts
 * bytes to and from unpadded base64url. The request takes an authenticator's raw bytes and encodes
 * them in its constructor, so toJson only arranges finished text. The answer goes through a
 * StrictReader and becomes either a record or a decoding error.
 */
#include "account/authservice/webauthn_registration_finish.h"

#include "server/strict_json.h"

namespace quillora {

QString base64URLEncode(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64URLDecode(const QString &text)
{
    // The decoder below is called for the plain base64 alphabet, so the two characters that differ
    // are mapped first.
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+'))
        .replace(QLatin1Char('_'), QLatin1Char('/'));
    const qsizetype rest = standard.size() % 4;
    if (rest == 1) // no byte count gives this length
        return std::nullopt;
    // Two characters left over get two '=', three get one: "TQ" becomes "TQ==" and decodes to the
    // single byte "M".
    if (rest)
        standard.append(QString(4 - rest, QLatin1Char('=')));
    auto decoded = QByteArray::fromBase64Encoding(
        standard.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A non-Latin-1 character became '?', which the decoder refuses as well.
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<HankoFinalizeWebauthnRegistrationRequest::Transports>
HankoFinalizeWebauthnRegistrationRequest::transportFromText(const QString &text)
{
    for (const auto &[item, raw] : transportTexts) {
        if (text == QLatin1String(raw))
            return item;
    }
    return std::nullopt;
}

// rawId copies id, which works because id is declared, and so initialised, before it.
HankoFinalizeWebauthnRegistrationRequest::HankoFinalizeWebauthnRegistrationRequest(
    const PasskeyCredential &credential)
    : id(base64URLEncode(credential.credentialID))
    , rawId(id)
    , response {base64URLEncode(credential.rawClientDataJSON),
          base64URLEncode(credential.rawAttestationObject), Transports::Internal}
{
}

QJsonObject HankoFinalizeWebauthnRegistrationRequest::toJson() const
{
    // Sent as one text, not as a list.
    const QString transport = enumRawText(response.transports, transportTexts);
    return {{QStringLiteral("id"), id}, {QStringLiteral("rawId"), rawId},
        {QStringLiteral("type"), type},
        {QStringLiteral("response"),
            QJsonObject {{QStringLiteral("clientDataJson"), response.clientDataJson},
                {QStringLiteral("attestationObject"), response.attestationObject},
                {QStringLiteral("transports"), transport}}}};
}

AuthResult<HankoFinalizeWebauthnRegistrationResponse>
HankoFinalizeWebauthnRegistrationResponse::fromJson(const QJsonValue &value)
{
    StrictReader reader(value);
    HankoFinalizeWebauthnRegistrationResponse answer {
        reader.text("credential_id"), reader.text("user_id")};
    if (!reader.ok())
        return AuthServiceError::decoding(reader.error());
    return answer;
}

} // namespace quillora
