#pragma once

#include "account/authservice/auth_service_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace quillora {

// Bytes as base64url text without padding, and back (nothing when the text does not decode:
// whitespace and characters outside the alphabet included).
QString base64URLEncode(const QByteArray &bytes);
std::optional<QByteArray> base64URLDecode(const QString &text);

// A passkey as an authenticator made it. No platform API makes one here; a caller that drives
// an authenticator fills it.
struct PasskeyCredential
{
    QByteArray credentialID;
    QByteArray rawClientDataJSON;
    QByteArray rawAttestationObject;
};

// The body of the finish of a passkey registration.
struct HankoFinalizeWebauthnRegistrationRequest
{
    enum class Transports { Usb, Nfc, Ble, Internal };
    static constexpr std::array transportTexts {std::pair {Transports::Usb, "usb"},
        std::pair {Transports::Nfc, "nfc"}, std::pair {Transports::Ble, "ble"},
        std::pair {Transports::Internal, "internal"}};
    static std::optional<Transports> transportFromText(const QString &text);

    struct Response
    {
        QString clientDataJson;
        QString attestationObject;
        Transports transports = Transports::Internal;
    };

    QString id;
    QString rawId;
    QString type = QStringLiteral("public-key");
    Response response;

    // The credential's bytes in base64url form; the transport is always "internal".
    explicit HankoFinalizeWebauthnRegistrationRequest(const PasskeyCredential &credential);

    [[nodiscard]] QJsonObject toJson() const;
};

struct HankoFinalizeWebauthnRegistrationResponse
{
    QString credentialId;
    QString userId;

    static AuthResult<HankoFinalizeWebauthnRegistrationResponse> fromJson(const QJsonValue &value);
};

} // namespace quillora
