/*
 * Checks how the authentication service's records are read from and written to JSON, how base64url
 * text is coded, and how the session token is found in response headers. Fixtures are JSON texts
 * in single quotes that j() turns into values; startAnswer() builds one complete registration
 * answer and merges a row's change over it. Most tests take their rows from the _data slot of the
 * same name, where a flag or an optional value says whether decoding should succeed. Nothing is
 * shared between tests, so they can run in any order or alone.
 */
#include "account/authservice/passcode_records.h"
#include "account/authservice/token_extractor.h"
#include "account/authservice/user_details.h"
#include "account/authservice/webauthn_registration_finish.h"
#include "account/authservice/webauthn_registration_start.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quillora;

// Makes the type usable as a test data column; the cookie rows need it to tell an empty token from
// no token.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Single quotes stand for double quotes.
QJsonValue j(const QString &text)
{
    // Every single quote is replaced, so a fixture cannot contain an apostrophe. Text that does
    // not parse ends up as an empty object, so a typo in a fixture shows as a failed decode and
    // not as a parse error.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// A start answer with every member; `change` is merged over publicKey.
QJsonValue startAnswer(const QString &change = QStringLiteral("{}"))
{
    // The base leaves out authenticatorAttachment, so its absence is the normal case, and carries
    // an unknown `extension` member that decoding has to ignore.
    QJsonObject key
        = j(QStringLiteral(
                "{'rp':{'name':'Quillora','id':'login.example'},"
                "'user':{'id':'dXNlcg','name':'a@b','displayName':'A'},"
                "'challenge':'c2VjcmV0IQ==','pubKeyCredParams':[{'type':'public-key','alg':-7}],"
                "'timeout':60000,"
                "'authenticatorSelection':{'requireResidentKey':true,'residentKey':'required',"
                "'userVerification':'preferred'},'attestation':'none','extension':1}"))
              .toObject();
    const QJsonObject over = j(change).toObject();
    for (auto it = over.begin(); it != over.end(); ++it) {
        // Merges one level deep. {'rp':{'name':null}} keeps the id of rp and sets its name to
        // null, while {'pubKeyCredParams':[]} replaces the whole list. A change can set a member
        // to null but cannot remove it.
        if (it.value().isObject() && key.value(it.key()).isObject()) {
            QJsonObject merged = key.value(it.key()).toObject();
            const QJsonObject inner = it.value().toObject();
            for (auto in = inner.begin(); in != inner.end(); ++in)
                merged.insert(in.key(), in.value());
            // toObject() returned a copy, so the merged object has to be put back under its key.
            key.insert(it.key(), merged);
        } else {
            key.insert(it.key(), it.value());
        }
    }
    return QJsonObject {{QStringLiteral("publicKey"), key}};
}

} // namespace

// QTest runs a slot once for each row of its _data partner; a slot without one runs once.
class TstAuthRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One table serves both passcode answers, as they have the same members. Each refused row
    // spoils a single member, so a failing row names the rule that broke.
    void passcodeAnswers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("all three, extras dropped")
            << "{'id':'p1','ttl':300,'created_at':'2023-01-01T00:00:00Z','x':1}" << true;
        // created_at has to be text but need not be a date: even an empty string is kept as it is.
        QTest::newRow("any created text") << "{'id':'p1','ttl':300,'created_at':''}" << true;
        // Keys are matched in snake case; the camel case spelling counts as a missing member.
        QTest::newRow("camel case key") << "{'id':'p1','ttl':300,'createdAt':'t'}" << false;
        QTest::newRow("ttl as text") << "{'id':'p1','ttl':'300','created_at':'t'}" << false;
        QTest::newRow("id as number") << "{'id':1,'ttl':300,'created_at':'t'}" << false;
        QTest::newRow("null id") << "{'id':null,'ttl':300,'created_at':'t'}" << false;
        // JSON has one number type, so a whole ttl must be checked for: 1.5 is refused and not cut
        // to 1.
        QTest::newRow("fractional ttl") << "{'id':'p1','ttl':1.5,'created_at':'t'}" << false;
    }

    void passcodeAnswers()
    {
        QFETCH(QString, json);
        QFETCH(bool, decodes);
        const auto start = HankoInitializePasscodeLoginResponse::fromJson(j(json));
        const auto finish = HankoFinalizePasscodeLoginResponse::fromJson(j(json));
        QCOMPARE(start.ok(), decodes);
        QCOMPARE(finish.ok(), decodes);
        if (decodes) {
            QCOMPARE(start->id, QStringLiteral("p1"));
            QCOMPARE(start->ttl, 300);
            // Compared with the row's own JSON, because the accepted rows differ in this member:
            // one has a timestamp, the other an empty text.
            QCOMPARE(finish->createdAt,
                j(json).toObject().value(QLatin1String("created_at")).toString());
        } else {
            // A refusal has to say why, not just that it failed: the kind is Decoding and the
            // detail is filled in.
            QCOMPARE(start.error.kind, AuthServiceError::Kind::Decoding);
            QVERIFY(!start.error.detail.isEmpty());
        }
    }

    void userDetails_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("all four")
            << "{'id':'u1','verified':true,'email_id':'e1','has_webauthn_credential':false,'x':[]}"
            << true;
        // Presence and type decide, not content, so an empty id decodes.
        QTest::newRow("empty id")
            << "{'id':'','verified':false,'email_id':'e1','has_webauthn_credential':true}" << true;
        // emailID is the name of the C++ field; the JSON key is email_id.
        QTest::newRow("field name as key")
            << "{'id':'u1','verified':true,'emailID':'e1','has_webauthn_credential':false}"
            << false;
        QTest::newRow("no credential flag")
            << "{'id':'u1','verified':true,'email_id':'e1'}" << false;
        // Text is not converted to a bool, even when it reads 'true'.
        QTest::newRow("verified as text")
            << "{'id':'u1','verified':'true','email_id':'e1','has_webauthn_credential':false}"
            << false;
    }

    void userDetails()
    {
        QFETCH(QString, json);
        QFETCH(bool, decodes);
        const auto details = HankoUserDetailsResponse::fromJson(j(json));
        QCOMPARE(details.ok(), decodes);
        if (decodes) {
            // The accepted rows differ in id and in both flags, so those are compared with the
            // JSON; the e-mail id is e1 in both.
            const QJsonObject o = j(json).toObject();
            QCOMPARE(details->id, o.value(QLatin1String("id")).toString());
            QCOMPARE(details->verified, o.value(QLatin1String("verified")).toBool());
            QCOMPARE(details->emailID, QStringLiteral("e1"));
            QCOMPARE(details->hasWebauthnCredential,
                o.value(QLatin1String("has_webauthn_credential")).toBool());
        }
    }

    void startRequestWritesPresentFields()
    {
        using Request = HankoInitializeWebauthnRegistrationRequest;
        // Unset optional fields are left out and not written as null, but authenticatorSelection
        // itself stays as an empty object. Comparing whole objects also catches a key too many.
        Request bare {{QStringLiteral("u1"), {}, {}}, {{}, Request::ConveyancePreference::None}};
        QCOMPARE(bare.toJson(),
            j("{'user':{'id':'u1'},'options':{'authenticatorSelection':{},'attestation':'none'}}")
                .toObject());

        // requireResidentKey is set to false on purpose: a false that was set must be written,
        // unlike a field that was never set.
        Request full {{QStringLiteral("u1"), QStringLiteral("a@b"), QStringLiteral("A")},
            {{QStringLiteral("platform"), false, Request::UserVerificationRequirement::Discouraged},
                Request::ConveyancePreference::Direct}};
        QCOMPARE(full.toJson(),
            j("{'user':{'id':'u1','name':'a@b','displayName':'A'},'options':{'"
              "authenticatorSelection':"
              "{'authenticatorAttachment':'platform','requireResidentKey':false,"
              "'userVerification':'discouraged'},'attestation':'direct'}}")
                .toObject());
    }

    void startAnswers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("decodes");
        // The unchanged answer must decode; otherwise the refused rows would prove nothing about
        // their own change.
        QTest::newRow("complete, extras dropped") << "{}" << true;
        QTest::newRow("cross-platform")
            << "{'authenticatorSelection':{'authenticatorAttachment':'cross-platform'}}" << true;
        QTest::newRow("platform")
            << "{'authenticatorSelection':{'authenticatorAttachment':'platform'}}" << true;
        // Null counts as absent for this optional member, whereas a null name in rp or a null
        // displayName in user is refused below.
        QTest::newRow("attachment null")
            << "{'authenticatorSelection':{'authenticatorAttachment':null}}" << true;
        // Enumerated texts have to match exactly: 'cross-platform' is accepted and 'crossPlatform'
        // is not, just as 'None' fails for attestation.
        QTest::newRow("attachment camel case")
            << "{'authenticatorSelection':{'authenticatorAttachment':'crossPlatform'}}" << false;
        QTest::newRow("enterprise") << "{'attestation':'enterprise'}" << true;
        QTest::newRow("attestation case") << "{'attestation':'None'}" << false;
        QTest::newRow("empty params") << "{'pubKeyCredParams':[]}" << true;
        // One incomplete entry refuses the whole answer, although an empty list is fine.
        QTest::newRow("param without alg")
            << "{'pubKeyCredParams':[{'type':'public-key'}]}" << false;
        QTest::newRow("rp without name") << "{'rp':{'name':null}}" << false;
        QTest::newRow("timeout as text") << "{'timeout':'60000'}" << false;
        QTest::newRow("resident key flag as text")
            << "{'authenticatorSelection':{'requireResidentKey':'true'}}" << false;
        QTest::newRow("user without display name") << "{'user':{'displayName':null}}" << false;
    }

    void startAnswers()
    {
        QFETCH(QString, change);
        QFETCH(bool, decodes);
        using Selection
            = HankoInitializeWebauthnRegistrationResponse::PublicKey::AuthenticatorSelection;
        const QJsonValue json = startAnswer(change);
        const auto answer = HankoInitializeWebauthnRegistrationResponse::fromJson(json);
        QCOMPARE(answer.ok(), decodes);
        if (!decodes) {
            QCOMPARE(answer.error.kind, AuthServiceError::Kind::Decoding);
            return;
        }
        const auto &key = answer->publicKey;
        // The merged JSON, not the base, supplies the expected values for the members that rows
        // change.
        const QJsonObject sent = json.toObject().value(QLatin1String("publicKey")).toObject();
        QCOMPARE(key.challenge, QStringLiteral("c2VjcmV0IQ=="));
        QCOMPARE(key.rp.name, QStringLiteral("Quillora"));
        QCOMPARE(key.user.displayName, QStringLiteral("A"));
        QCOMPARE(key.timeout, 60000);
        QCOMPARE(key.pubKeyCredParams.size(),
            sent.value(QLatin1String("pubKeyCredParams")).toArray().size());
        // first() needs an element, and the "empty params" row has none.
        if (!key.pubKeyCredParams.isEmpty())
            QCOMPARE(key.pubKeyCredParams.first().alg, -7);
        // Both userVerification and residentKey are compared with values of the ResidentKey enum.
        QCOMPARE(key.authenticatorSelection.userVerification, Selection::ResidentKey::Preferred);
        QCOMPARE(key.authenticatorSelection.residentKey, Selection::ResidentKey::Required);
        const QString attachment = sent.value(QLatin1String("authenticatorSelection"))
                                       .toObject()
                                       .value(QLatin1String("authenticatorAttachment"))
                                       .toString();
        // toString() gives an empty string for a missing key and for null alike, so both cases
        // expect no attachment here.
        if (attachment.isEmpty())
            QVERIFY(!key.authenticatorSelection.authenticatorAttachment);
        else
            QCOMPARE(key.authenticatorSelection.authenticatorAttachment,
                attachment == QLatin1String("platform")
                    ? Selection::AuthenticatorAttachment::Platform
                    : Selection::AuthenticatorAttachment::CrossPlatform);
        using Attestation = HankoInitializeWebauthnRegistrationResponse::PublicKey::Attestation;
        // The expected value hangs on the row's name: renaming "enterprise" in the data slot would
        // make that row expect None.
        QCOMPARE(key.attestation,
            QTest::currentDataTag() == QLatin1String("enterprise") ? Attestation::Enterprise
                                                                   : Attestation::None);
    }

    void base64URL_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoded");
        // The bits of fb ff split into 111110, 111111 and 1111 filled up with 00, that is 62, 63
        // and 60, written as -, _ and 8. There is no trailing =, and - and _ stand where plain
        // base64 has + and /.
        QTest::newRow("fb ff") << QByteArray::fromHex("fbff") << "-_8";
        // Three bytes make four groups of six bits, here 62 each time, so the text is four dashes.
        QTest::newRow("fb ef be") << QByteArray::fromHex("fbefbe") << "----";
        QTest::newRow("foo") << QByteArray("foo") << "Zm9v";
        QTest::newRow("none") << QByteArray() << "";
    }

    void base64URL()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoded);
        QCOMPARE(base64URLEncode(bytes), encoded);
        // Checks the way back as well. The "none" row expects a value holding no bytes, which is a
        // success and differs from the nullopt of a refusal.
        QCOMPARE(base64URLDecode(encoded), std::optional(bytes));
    }

    void base64URLDecodeRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        // The one row here that decodes: padding is not written by the encoder but is accepted on
        // reading.
        QTest::newRow("padding already there") << "-_8=" << QByteArray::fromHex("fbff") << true;
        // A single leftover character carries six bits, too few for a byte, so no such length can
        // be valid.
        QTest::newRow("length 1 modulo 4") << "A" << QByteArray() << false;
        // Zm9v is valid on its own, so it is the space that causes the refusal; the next row does
        // the same with a line break.
        QTest::newRow("whitespace") << "Zm9v Zm9v" << QByteArray() << false;
        QTest::newRow("line break") << "Zm9v\nZm9v" << QByteArray() << false;
        QTest::newRow("outside the alphabet") << "Zm9*" << QByteArray() << false;
        // The last character has no Latin-1 byte, so it must lead to a refusal and not be dropped
        // or replaced on conversion.
        QTest::newRow("not Latin-1") << QStringLiteral("Zm9\u4e2d") << QByteArray() << false;
    }

    void base64URLDecodeRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        // The bytes column counts for nothing when `decodes` is false; refused rows leave it
        // empty.
        QCOMPARE(base64URLDecode(text), decodes ? std::optional(bytes) : std::nullopt);
    }

    void finishRequest_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("clientData");
        QTest::addColumn<QByteArray>("attestation");
        QTest::newRow("bytes") << QByteArray::fromHex("fbff")
                               << QByteArray("{\"type\":\"webauthn.create\"}")
                               << QByteArray::fromHex("a301");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    }

    void finishRequest()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, clientData);
        QFETCH(QByteArray, attestation);
        const HankoFinalizeWebauthnRegistrationRequest request(
            PasskeyCredential {id, clientData, attestation});
        const QJsonObject json = request.toJson();
        // The expected text comes from base64URLEncode(), whose own output is pinned by the fixed
        // pairs in base64URL().
        QCOMPARE(json.value(QLatin1String("id")).toString(), base64URLEncode(id));
        // Both members carry the same encoded text; rawId does not hold the bytes in another form.
        QCOMPARE(json.value(QLatin1String("rawId")), json.value(QLatin1String("id")));
        QCOMPARE(json.value(QLatin1String("type")).toString(), QStringLiteral("public-key"));
        const QJsonObject response = json.value(QLatin1String("response")).toObject();
        // QJsonObject lists its keys in sorted order, hence the alphabetical list. For the "empty"
        // row this is what shows that the members are still written, since toString() gives an
        // empty string for a missing member too.
        QCOMPARE(
            response.keys(), QStringList({"attestationObject", "clientDataJson", "transports"}));
        QCOMPARE(response.value(QLatin1String("clientDataJson")).toString(),
            base64URLEncode(clientData));
        QCOMPARE(response.value(QLatin1String("attestationObject")).toString(),
            base64URLEncode(attestation));
        QCOMPARE(
            response.value(QLatin1String("transports")), QJsonValue(QStringLiteral("internal")));
    }

    void transportsFromText()
    {
        using Request = HankoFinalizeWebauthnRegistrationRequest;
        QCOMPARE(Request::transportFromText(QStringLiteral("usb")),
            std::optional(Request::Transports::Usb));
        QCOMPARE(Request::transportFromText(QStringLiteral("internal")),
            std::optional(Request::Transports::Internal));
        // Matching is case-sensitive, and a transport the enum does not know gives no value
        // instead of a default.
        QVERIFY(!Request::transportFromText(QStringLiteral("USB")));
        QVERIFY(!Request::transportFromText(QStringLiteral("hybrid")));
    }

    void finishAnswer()
    {
        const auto answer = HankoFinalizeWebauthnRegistrationResponse::fromJson(
            j("{'credential_id':'c','user_id':'u','x':1}"));
        QVERIFY(answer);
        QCOMPARE(answer->credentialId, QStringLiteral("c"));
        QCOMPARE(answer->userId, QStringLiteral("u"));
        // The same rules as for the other answers: the C++ field name is not a valid key, and a
        // number does not pass as text.
        QVERIFY(!HankoFinalizeWebauthnRegistrationResponse::fromJson(
            j("{'credentialId':'c','user_id':'u'}")));
        QVERIFY(!HankoFinalizeWebauthnRegistrationResponse::fromJson(
            j("{'credential_id':'c','user_id':5}")));
    }

    void tokenFromCookie_data()
    {
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<std::optional<QString>>("token");
        // Wraps the text in a filled optional, so t("") means an empty token was found, while a
        // bare std::optional<QString>() means none was.
        auto t = [](const char *text) { return std::optional(QString::fromUtf8(text)); };
        QTest::newRow("plain") << QByteArray("hanko=abc; Path=/; HttpOnly") << t("abc");
        QTest::newRow("more attributes")
            << QByteArray("hanko=abc; Path=/; HttpOnly; Secure; SameSite=Lax") << t("abc");
        // Together with "path last" this shows that the order of the attributes does not matter.
        QTest::newRow("secure before http only")
            << QByteArray("hanko=abc; Path=/; Secure; HttpOnly") << t("abc");
        QTest::newRow("path last") << QByteArray("hanko=abc; HttpOnly; Path=/") << t("abc");
        QTest::newRow("empty value") << QByteArray("hanko=; Path=/; HttpOnly") << t("");
        // The cookie's name has to match as a whole; finding "hanko=" somewhere in the text is not
        // enough.
        QTest::newRow("other name ending in hanko")
            << QByteArray("xhanko=abc; Path=/; HttpOnly") << std::optional<QString>();
        // With two matching cookies joined by a comma, the first one wins.
        QTest::newRow("two cookies")
            << QByteArray("hanko=a; Path=/; HttpOnly, hanko=b; Path=/; HttpOnly") << t("a");
        // Qt joins repeated Set-Cookie headers with a line break, so the token may sit on a later
        // line. The dots show that the value is taken whole up to the semicolon.
        QTest::newRow("after another cookie")
            << QByteArray("session=s; Path=/\nhanko=jwt.x.y; Path=/; HttpOnly") << t("jwt.x.y");
        QTest::newRow("other cookie only")
            << QByteArray("session=s; Path=/; HttpOnly") << std::optional<QString>();
    }

    void tokenFromCookie()
    {
        QFETCH(QByteArray, cookie);
        QFETCH(std::optional<QString>, token);
        QCOMPARE(TokenExtractor({{"Set-Cookie", cookie}}, true).extract(), token);
        // The flag changes nothing.
        QCOMPARE(TokenExtractor({{"set-cookie", cookie}}, false).extract(), token);
    }

    void tokenFromHeader()
    {
        const QByteArray cookie = "hanko=fromcookie; Path=/; HttpOnly";
        // The token header wins over a cookie in the same answer, even though the cookie comes
        // first in the list.
        QCOMPARE(TokenExtractor({{"Set-Cookie", cookie}, {"X-Auth-Token", "fromheader"}}, true)
                     .extract(),
            QStringLiteral("fromheader"));
        // A header that is present but empty still wins: the result is an empty token, neither the
        // cookie's value nor nullopt.
        QCOMPARE(TokenExtractor({{"x-auth-token", ""}, {"Set-Cookie", cookie}}, true).extract(),
            QString());
        // With neither header there is no token at all, which callers can tell from an empty one.
        QCOMPARE(
            TokenExtractor({{"Content-Type", "application/json"}}, true).extract(), std::nullopt);
        // No HTTP answer: nothing to extract from.
        QVERIFY(!TokenExtractor::fromReply(nullptr, true));
    }
};

// A QCoreApplication is enough here, as these tests touch records and text but no window.
QTEST_GUILESS_MAIN(TstAuthRecords)
#include "tst_auth_records.moc"
