/*
 * Writes the JSON body that starts a passkey registration and reads the credential-creation
 * options that come back. On the way out, optional fields without a value are skipped. On the way
 * in, each nested object gets its own StrictReader, whose outcome is passed to the reader around
 * it with adopt, until the outermost one decides between the record and a decoding error.
 */
#include "account/authservice/webauthn_registration_start.h"

#include "server/strict_json.h"

#include <QJsonArray>

namespace quillora {

QJsonObject HankoInitializeWebauthnRegistrationRequest::toJson() const
{
    QJsonObject userObject {{QStringLiteral("id"), user.id}};
    if (user.name)
        userObject.insert(QStringLiteral("name"), *user.name);
    if (user.displayName)
        userObject.insert(QStringLiteral("displayName"), *user.displayName);

    const AuthenticatorSelection &selection = options.authenticatorSelection;
    QJsonObject selectionObject;
    if (selection.authenticatorAttachment)
        selectionObject.insert(
            QStringLiteral("authenticatorAttachment"), *selection.authenticatorAttachment);
    if (selection.requireResidentKey)
        selectionObject.insert(QStringLiteral("requireResidentKey"), *selection.requireResidentKey);
    if (selection.userVerification)
        selectionObject.insert(QStringLiteral("userVerification"),
            enumRawText(*selection.userVerification, verificationTexts));

    // authenticatorSelection is written even when nothing was chosen, then as an empty object.
    return {{QStringLiteral("user"), userObject},
        {QStringLiteral("options"),
            QJsonObject {{QStringLiteral("authenticatorSelection"), selectionObject},
                {QStringLiteral("attestation"),
                    enumRawText(options.attestation, conveyanceTexts)}}}};
}

AuthResult<HankoInitializeWebauthnRegistrationResponse>
HankoInitializeWebauthnRegistrationResponse::fromJson(const QJsonValue &value)
{
    using Selection = PublicKey::AuthenticatorSelection;
    StrictReader top(value);
    StrictReader key(top.object("publicKey"), QStringLiteral("publicKey"));
    HankoInitializeWebauthnRegistrationResponse answer;
    // p refers into answer, so filling it fills the record that is returned.
    PublicKey &p = answer.publicKey;

    StrictReader rp(key.object("rp"), key.pathOf("rp"));
    p.rp.name = rp.text("name");
    p.rp.id = rp.text("id");
    // Without this step an error inside rp would not reach the check at the end.
    key.adopt(rp);

    StrictReader user(key.object("user"), key.pathOf("user"));
    p.user.id = user.text("id");
    p.user.name = user.text("name");
    p.user.displayName = user.text("displayName");
    key.adopt(user);

    p.challenge = key.text("challenge");
    const QJsonArray params = key.array("pubKeyCredParams");
    // The first bad entry ends the loop, since adopt makes key fail too. An empty list passes and
    // leaves pubKeyCredParams empty.
    for (qsizetype i = 0; i < params.size() && key.ok(); ++i) {
        // The index goes into the path, so the path of the third entry ends in "[2]".
        StrictReader param(
            params.at(i), key.pathOf("pubKeyCredParams") + QStringLiteral("[%1]").arg(i));
        p.pubKeyCredParams.append({param.text("type"), param.integer("alg")});
        key.adopt(param);
    }
    p.timeout = key.integer("timeout");

    StrictReader selection(
        key.object("authenticatorSelection"), key.pathOf("authenticatorSelection"));
    p.authenticatorSelection.authenticatorAttachment
        = selection.optionalEnum<Selection::AuthenticatorAttachment>(
            "authenticatorAttachment", Selection::attachmentTexts);
    p.authenticatorSelection.requireResidentKey = selection.boolean("requireResidentKey");
    p.authenticatorSelection.residentKey = selection.requiredEnum<Selection::ResidentKey>(
        "residentKey", Selection::residentKeyTexts);
    // userVerification takes the same three words as residentKey, so it shares that enum and its
    // table.
    p.authenticatorSelection.userVerification = selection.requiredEnum<Selection::ResidentKey>(
        "userVerification", Selection::residentKeyTexts);
    key.adopt(selection);

    p.attestation
        = key.requiredEnum<PublicKey::Attestation>("attestation", PublicKey::attestationTexts);
    top.adopt(key);
    if (!top.ok())
        return AuthServiceError::decoding(top.error());
    return answer;
}

} // namespace quillora
