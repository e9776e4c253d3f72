/*
 * Holds the two sides of the start of a passkey registration: the request body that is sent and
 * the creation options that come back. The request is filled field by field and turned into JSON
 * by toJson. The response is built by fromJson, which returns a whole record or an error. Each
 * enum has a table beside it that pairs its values with their JSON texts, used for writing in the
 * request and for reading in the response.
 */
#pragma once

#include "account/authservice/auth_service_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace quillora {

// The body of the start of a passkey registration. Absent optional fields are left out.
struct HankoInitializeWebauthnRegistrationRequest
{
    // The answer's Attestation has a fourth value, Enterprise, which cannot be asked for here.
    enum class ConveyancePreference { None, Indirect, Direct };
    enum class UserVerificationRequirement { Required, Preferred, Discouraged };

    struct User
    {
        QString id;
        // An unset name is left out of the JSON, while an empty one is sent as empty text.
        std::optional<QString> name;
        std::optional<QString> displayName;
    };
    struct AuthenticatorSelection
    {
        std::optional<QString> authenticatorAttachment; // free text on this side
        // Three states: true and false are both sent, and only an unset value is left out.
        std::optional<bool> requireResidentKey;
        std::optional<UserVerificationRequirement> userVerification;
    };
    struct Options
    {
        AuthenticatorSelection authenticatorSelection;
        // Not optional, so it is sent every time, as "none" unless changed.
        ConveyancePreference attestation = ConveyancePreference::None;
    };

    User user;
    Options options;

    // A new enum value needs a row here, or toJson has no text for it.
    static constexpr std::array conveyanceTexts {std::pair {ConveyancePreference::None, "none"},
        std::pair {ConveyancePreference::Indirect, "indirect"},
        std::pair {ConveyancePreference::Direct, "direct"}};
    static constexpr std::array verificationTexts {
        std::pair {UserVerificationRequirement::Required, "required"},
        std::pair {UserVerificationRequirement::Preferred, "preferred"},
        std::pair {UserVerificationRequirement::Discouraged, "discouraged"}};

    [[nodiscard]] QJsonObject toJson() const;
};

// The service's credential-creation options; every member is required unless optional here.
struct HankoInitializeWebauthnRegistrationResponse
{
    struct PublicKey
    {
        enum class Attestation { None, Indirect, Direct, Enterprise };
        struct Rp
        {
            QString name;
            QString id;
        };
        struct User
        {
            QString id;
            QString name;
            QString displayName;
        };
        struct PubKeyCredParam
        {
            QString type;
            // Signed, since WebAuthn's algorithm numbers may be negative: ES256 is -7.
            qint64 alg = 0;
        };
        struct AuthenticatorSelection
        {
            enum class AuthenticatorAttachment { Platform, CrossPlatform };
            enum class ResidentKey { Discouraged, Preferred, Required };
            std::optional<AuthenticatorAttachment> authenticatorAttachment;
            bool requireResidentKey = false;
            // These starting values do not show in a parsed record: fromJson requires both members
            // and overwrites them.
            ResidentKey residentKey = ResidentKey::Discouraged;
            ResidentKey userVerification = ResidentKey::Discouraged; // read with the same texts

            static constexpr std::array attachmentTexts {
                std::pair {AuthenticatorAttachment::Platform, "platform"},
                std::pair {AuthenticatorAttachment::CrossPlatform, "cross-platform"}};
            static constexpr std::array residentKeyTexts {
                std::pair {ResidentKey::Discouraged, "discouraged"},
                std::pair {ResidentKey::Preferred, "preferred"},
                std::pair {ResidentKey::Required, "required"}};
        };

        Rp rp;
        User user;
        QString challenge; // as sent, base64url or not
        QList<PubKeyCredParam> pubKeyCredParams;
        // A count of milliseconds in WebAuthn, kept as sent.
        qint64 timeout = 0;
        AuthenticatorSelection authenticatorSelection;
        Attestation attestation = Attestation::None;

        static constexpr std::array attestationTexts {std::pair {Attestation::None, "none"},
            std::pair {Attestation::Indirect, "indirect"},
            std::pair {Attestation::Direct, "direct"},
            std::pair {Attestation::Enterprise, "enterprise"}};
    };

    PublicKey publicKey;

    static AuthResult<HankoInitializeWebauthnRegistrationResponse> fromJson(
        const QJsonValue &value);
};

} // namespace quillora
