/*
 * Exercises how server answers and locally stored records are decoded, encoded, compared and
 * merged, plus the sign-in state built on them. Most tests write JSON with single quotes, turn it
 * into a value through j(), pass it to a decoder and compare the resulting fields, often writing
 * the record back to check the round trip. Sign-in tests run MainUser against a fresh settings
 * store per run and watch what it does through two recorders, one for posted notifications and one
 * for banner titles. Table-driven tests come in pairs, where the function ending in _data supplies
 * the rows that its partner fetches by column name.
 */
#include "foundation/notification_bus.h"
#include "foundation/settings_store.h"
#include "server/base_error.h"
#include "server/face_task.h"
#include "server/image_collection_records.h"
#include "server/main_user.h"
#include "server/network_enviroment.h"
#include "server/server_notices.h"
#include "server/server_records.h"
#include "server/user_avatar_face.h"
#include "server/user_token.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Test table cells are held by meta type, so these optional types must be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Single quotes stand for double quotes.
QJsonValue j(const char *text)
{
    // Each single quote is replaced, so test text cannot contain an apostrophe. Text that fails to
    // parse yields a null document, which comes out as an empty object and not as an error; a
    // mistyped literal therefore looks like "{}" to the decoder.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Builds a user with just an id and a name. Both fields become present even when given as "",
// which is different from leaving the optional unset.
QuilloraUser serverUser(const char *id, const char *name = "n")
{
    QuilloraUser u;
    u.UserID = QString::fromUtf8(id);
    u.UserName = QString::fromUtf8(name);
    return u;
}

} // namespace

// Holds the settings store and the two recorders that the tests share. Qt Test calls
// initTestCase() once and init() before each test function and each data row, so a test may rely
// on an empty store, no token and empty recorders, but not on anything an earlier test left behind
// in them.
class TstServerRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the temporary directory so that it is destroyed first, while the directory
    // holding its file still exists.
    std::unique_ptr<SettingsStore> m_store;
    // Titles handed to the banner presenter, in order of arrival; the number that comes with each
    // title is dropped.
    QStringList m_banners;
    // Name and payload of each notification posted on the shared bus, in order.
    QList<QPair<QString, QVariant>> m_posted;

private Q_SLOTS:
    void initTestCase()
    {
        // Connected once for the whole run, because the bus is shared and a second connection
        // would record each post twice. Using this as the context object ends the connection with
        // the fixture.
        connect(&NotificationBus::shared(), &NotificationBus::posted, this,
            [this](const QString &name, const QVariant &object) {
                m_posted.append({name, object});
            });
        // Replaces the on-screen banner with a recorder, so the tests can check notices without a
        // user interface.
        ServerNotices::setPresenter(
            [this](const QString &title, double) { m_banners << title; }, {});
    }

    void init()
    {
        // Static, so the number goes on counting over the runs: settings-1.json, settings-2.json
        // and so on. A reused name could let a run read what an earlier one had saved.
        static int run = 0;
        m_store = std::make_unique<SettingsStore>(
            m_dir.filePath(QStringLiteral("settings-%1.json").arg(++run)));
        // The assignment above has just destroyed the previous store, so MainUser must be given
        // the new pointer before anything else touches it. The fixture keeps ownership.
        MainUser::setStore(m_store.get());
        UserToken::setValue(std::nullopt);
        m_banners.clear();
        m_posted.clear();
    }

    // Checks the wrapper around server answers: success, data and error are read separately, so a
    // missing or unfit data part does not make the envelope itself fail.
    void envelope()
    {
        auto e = APIResonse<QuilloraUser>::fromServer(j("{'success':true}"));
        QVERIFY(e && e->success && !e->data && !e->error);
        // A refused request still decodes to an envelope. It carries the error text, and result()
        // gives nothing.
        e = APIResonse<QuilloraUser>::fromServer(j("{'success':false,'error':'x'}"));
        QVERIFY(e && !e->success && !e->data);
        QCOMPARE(e->error, std::optional<QString>("x"));
        QVERIFY(!e->result());
        // Data of the wrong kind is dropped while the envelope survives, so a caller must check
        // data even when success is true.
        e = APIResonse<QuilloraUser>::fromServer(j("{'success':true,'data':'not a user'}"));
        QVERIFY(e && !e->data);
        // An array at the top level is no envelope, so here the decoder returns nothing at all.
        QVERIFY(!APIResonse<QuilloraUser>::fromServer(j("[1]")));
        // The number 7 is not turned into the text "7"; a payload of another kind counts as
        // absent.
        const auto text = APIResonse<QString>::fromServer(j("{'success':true,'data':7}"));
        QVERIFY(text && !text->data);
    }

    // The two date fields use different server formats: created has a T, milliseconds and a Z,
    // while updated is plain date and time. Each decodes to UTC whatever the local time zone is.
    void userDates()
    {
        const auto u = QuilloraUser::fromServer(j(
            "{'UserID':'u','created':'2023-05-01T10:20:30.123Z','updated':'2023-05-01 10:20:30'}"));
        QVERIFY(u);
        // The trailing Z names UTC, so both read as UTC.
        QCOMPARE(u->created,
            std::optional(QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30, 123), Qt::UTC)));
        QCOMPARE(
            u->updated, std::optional(QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30), Qt::UTC)));
        // The format that suits updated is not accepted for created. The field is left absent and
        // the record still decodes.
        QVERIFY(!QuilloraUser::fromServer(j("{'created':'2023-05-01 10:20:30'}"))->created);
        // An empty object is a valid user with its fields absent, so decoding successfully says
        // nothing about having an id.
        const auto empty = QuilloraUser::fromServer(j("{}"));
        QVERIFY(empty && !empty->UserID && !empty->Email && !empty->Avatar && !empty->created);

        // Stored and read back unchanged, dates included.
        const auto back = QuilloraUser::fromStored(u->toStored());
        QVERIFY(back);
        QCOMPARE(back->created, u->created);
        QCOMPARE(back->UserID, u->UserID);
    }

    // Invitations and Tokens come as numbers or as their decimal text; anything else is absent.
    void userCounts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("invitations");
        QTest::addColumn<std::optional<qint64>>("tokens");
        const std::optional<qint64> none;
        QTest::newRow("numbers") << "{'Invitations':3,'Tokens':120000}" << std::optional<qint64>(3)
                                 << std::optional<qint64>(120000);
        // Blanks around the digits are tolerated, so ' 0 ' reads as 0, which is a present value
        // and not the same as absent.
        QTest::newRow("texts") << "{'Invitations':'4','Tokens':' 0 '}" << std::optional<qint64>(4)
                               << std::optional<qint64>(0);
        QTest::newRow("missing and null") << "{'Tokens':null}" << none << none;
        QTest::newRow("not numbers") << "{'Invitations':'many','Tokens':true}" << none << none;
        // A fraction is refused both as a number and as text. This differs from IntTransform,
        // which cuts 42.9 down to 42.
        QTest::newRow("fraction") << "{'Invitations':1.5,'Tokens':'2.5'}" << none << none;
        // Negative balances are kept as they are, not clamped to zero.
        QTest::newRow("negative") << "{'Tokens':-20}" << none << std::optional<qint64>(-20);
    }

    // Takes each row through the server decoder, then through the stored form and back, so that
    // both decoders must agree on the counts.
    void userCounts()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, invitations);
        QFETCH(std::optional<qint64>, tokens);
        const auto user = QuilloraUser::fromServer(j(json.toUtf8().constData()));
        QVERIFY(user);
        QCOMPARE(user->Invitations.asOptional(), invitations);
        QCOMPARE(user->Tokens.asOptional(), tokens);
        // Stored as numbers and read back the same.
        const QJsonObject stored = user->toStored();
        // An absent count must leave its key out; writing 0 or null instead would blur "unknown"
        // and "none left".
        QCOMPARE(stored.contains(QLatin1String("Tokens")), tokens.has_value());
        // The stored form holds a JSON number even if the server sent text: '0' arrives as a
        // string and is written as 0.
        if (tokens)
            QVERIFY(stored.value(QLatin1String("Tokens")).isDouble());
        const auto back = QuilloraUser::fromStored(stored);
        QCOMPARE(back->Invitations.asOptional(), invitations);
        QCOMPARE(back->Tokens.asOptional(), tokens);
    }

    // The authentication record read by the lenient decoder (login callback, stored user) and by
    // the standard one (the service's answers).
    void hankoRecordDecoders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("strictDecodes");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("userID");
        // The credential's id, with three distinct outcomes: no credential at all, a credential
        // whose id is empty, and a credential with a real id.
        QTest::addColumn<std::optional<QString>>("credential");
        const std::optional<QString> none;
        auto text = [](const char *t) { return std::optional(QString::fromUtf8(t)); };
        QTest::newRow("empty") << "{}" << true << none << none << none;
        QTest::newRow("email id only") << "{'email_id':'e1'}" << true << text("e1") << none << none;
        // When both are present, email is chosen over email_id, just as user_id is chosen over id
        // in a row further down.
        QTest::newRow("email before email id")
            << "{'email':'a@b','email_id':'e1'}" << true << text("a@b") << none << none;
        // The choice goes by presence, not by content: an empty email is still present, so e1 is
        // not used.
        QTest::newRow("empty email still wins")
            << "{'email':'','email_id':'e1'}" << true << text("") << none << none;
        QTest::newRow("id only") << "{'id':'i1'}" << true << none << text("i1") << none;
        QTest::newRow("user id before id")
            << "{'user_id':'u1','id':'i1'}" << true << none << text("u1") << none;
        QTest::newRow("null is absent")
            << "{'email':null,'webauthn_credentials':null}" << true << none << none << none;
        QTest::newRow("credential")
            << "{'webauthn_credentials':{'id':'k','extra':1}}" << true << none << none << text("k");
        QTest::newRow("unknown keys ignored")
            << "{'email':'a@b','role':'admin'}" << true << text("a@b") << none << none;
        // The lenient decoder drops what does not fit; the standard one fails the record.
        QTest::newRow("credential list") << "{'email':'a@b','webauthn_credentials':[{'id':'k'}]}"
                                         << false << text("a@b") << none << none;
        // Here the value is an object, so the lenient decoder keeps a credential and fills in an
        // empty id, whereas the standard decoder refuses the whole record because the id is
        // missing.
        QTest::newRow("credential without id")
            << "{'webauthn_credentials':{}}" << false << none << none << text("");
        QTest::newRow("credential id number") << "{'webauthn_credentials':{'id':5}}" << false
                                              << none << none << std::optional<QString>();
        QTest::newRow("verified as text")
            << "{'email':'a@b','verified':'true'}" << false << text("a@b") << none << none;
        // Dropping the unfit email does not disturb the other fields: the id i1 is still resolved.
        QTest::newRow("email as number")
            << "{'email':7,'id':'i1'}" << false << none << text("i1") << none;
    }

    // Runs the same JSON through both decoders. Where the standard one succeeds the two must
    // agree; where it fails, the lenient one must still produce a record holding whatever did fit.
    void hankoRecordDecoders()
    {
        QFETCH(QString, json);
        QFETCH(bool, strictDecodes);
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, userID);
        QFETCH(std::optional<QString>, credential);
        const QJsonValue value = j(json.toUtf8().constData());

        const auto strict = HankoCreateUserResponse::fromJsonStrict(value);
        QCOMPARE(strict.has_value(), strictDecodes);
        if (strict) {
            QCOMPARE(strict->resolvedEmail(), email);
            QCOMPARE(strict->resolvedUserID(), userID);
            QCOMPARE(strict->webauthnCredentials ? std::optional(strict->webauthnCredentials->id)
                                                 : std::nullopt,
                credential);
        }

        const auto lenient = HankoCreateUserResponse::fromStored(value);
        QVERIFY(lenient);
        QCOMPARE(lenient->resolvedEmail(), email);
        QCOMPARE(lenient->resolvedUserID(), userID);
        // A credential of the wrong kind (a list, an id that is a number) takes the lenient
        // decoder's fallback: a credential whose id is empty.
        const QLatin1String tag(QTest::currentDataTag());
        const bool wrongKind = tag == QLatin1String("credential id number")
            || tag == QLatin1String("credential list");
        // QString compares a null string and an empty one as equal, so this does not tell the two
        // apart; it does tell an empty id from a missing credential.
        QCOMPARE(lenient->webauthnCredentials ? std::optional(lenient->webauthnCredentials->id)
                                              : std::nullopt,
            wrongKind ? std::optional(QString()) : credential);

        // Written back with the present fields only, and read back the same.
        const QJsonObject written = lenient->toStored();
        for (const QString &key : written.keys())
            QVERIFY2(
                !written.value(key).isNull() && !written.value(key).isUndefined(), qPrintable(key));
        QVERIFY(!written.contains(QLatin1String("role")));
        // Writing cleans the record, so the standard decoder accepts the result even when it
        // refused the input. With {'email':'a@b','verified':'true'} the unfit flag is dropped,
        // {'email':'a@b'} is written, and that decodes.
        const auto again = HankoCreateUserResponse::fromJsonStrict(written);
        QVERIFY(again);
        QCOMPARE(again->toStored(), written);
    }

    // Builds the record field by field to pin down the written form: a default record gives an
    // empty object, and each field that is set adds its own key.
    void hankoRecordWritesPresentFields()
    {
        HankoCreateUserResponse record;
        QCOMPARE(record.toStored(), QJsonObject());
        record.email = QStringLiteral("a@b");
        QCOMPARE(record.toStored(), j("{'email':'a@b'}").toObject());
        record.webauthnCredentials
            = HankoCreateUserResponse::WebauthnCredentials {QStringLiteral("k")};
        QCOMPARE(
            record.toStored(), j("{'email':'a@b','webauthn_credentials':{'id':'k'}}").toObject());
    }

    // Equality and hash leave out UserID, so two different people with the same remaining data
    // compare equal. Code that needs to know whether two records belong to one person has to
    // compare ids, not use ==.
    void userEqualityIgnoresIdentity()
    {
        QuilloraUser a = serverUser("1"), b = serverUser("2");
        a.Avatar = b.Avatar = QStringLiteral("https://a");
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Same id and name as a, but no avatar: the visible data differs, so the two are unequal
        // despite the shared id.
        const QuilloraUser noAvatar = serverUser("1");
        QVERIFY(!(a == noAvatar));
    }

    // The same incomplete record is treated in two ways: the stored decoder refuses it for lacking
    // support_models, while the server decoder fills the gap with an empty list.
    void extraSettingsStoredVersusServed()
    {
        const QJsonValue withoutModels = j("{'limit_token_3_5':1,'limit_token_3_5_16':2,'limit_"
                                           "token_4_8':3,'limit_token_4_32':4}");
        QVERIFY(!QuilloraExtraSetting::fromStored(withoutModels));
        const auto served = QuilloraExtraSetting::fromServer(withoutModels);
        QVERIFY(served);
        QCOMPARE(served->limit_token_4_32, 4);
        QVERIFY(served->support_models.isEmpty());

        // An undecodable stored record reads as the defaults.
        m_store->setValue(QString::fromLatin1(MainUser::extraSettingStorageKey),
            QStringLiteral("{\"limit_token_3_5\":1}"));
        QCOMPARE(MainUser::extraSetting(), QuilloraExtraSetting());
        QuilloraExtraSetting s;
        s.support_models = {QStringLiteral("m")};
        MainUser::setExtraSetting(s);
        QCOMPARE(MainUser::extraSetting(), s);
    }

    // IntTransform is forgiving with text and numbers alike, but the two differ at the edges,
    // which the rows below pin down.
    void intTransform_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("integer") << QJsonValue(42) << std::optional<qint64>(42);
        QTest::newRow("fraction truncates") << QJsonValue(42.9) << std::optional<qint64>(42);
        QTest::newRow("negative fraction truncates toward zero")
            << QJsonValue(-3.9) << std::optional<qint64>(-3);
        // Text is read up to the first character that does not belong to the number, so "42abc"
        // gives 42 and "  -7x" gives -7.
        QTest::newRow("text with trailing letters")
            << QJsonValue("42abc") << std::optional<qint64>(42);
        QTest::newRow("text with blanks and sign")
            << QJsonValue("  -7x") << std::optional<qint64>(-7);
        // Text without leading digits gives a present 0, not an absent value, so the result cannot
        // reveal that the text held no number.
        QTest::newRow("text without digits") << QJsonValue("abc") << std::optional<qint64>(0);
        // Oversized text stops at the largest qint64, while an oversized JSON number, in the next
        // row, is absent.
        QTest::newRow("text past the range") << QJsonValue(
            "99999999999999999999") << std::optional<qint64>(std::numeric_limits<qint64>::max());
        QTest::newRow("too large a number") << QJsonValue(1e30) << std::optional<qint64>();
        QTest::newRow("array") << QJsonValue(QJsonArray {1}) << std::optional<qint64>();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<qint64>();
    }

    void intTransform()
    {
        QFETCH(QJsonValue, json);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(IntTransform::fromJson(json), expected);
    }

    // The variant argument carries its own leading slash. If the last path segment is already a
    // known variant it is replaced, otherwise the variant is appended.
    void imageVariants_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thumbnail replaced") << "https://img.test/abc123/thumbnail"
                                            << "/public"
                                            << "https://img.test/abc123/public";
        // The trailing slash is ignored when looking for the last segment; otherwise the result
        // would be .../public/ with /medium added behind it.
        QTest::newRow("trailing slash dropped") << "https://img.test/abc123/public/"
                                                << "/medium"
                                                << "https://img.test/abc123/medium";
        QTest::newRow("plain path extended") << "https://img.test/abc123"
                                             << "/public"
                                             << "https://img.test/abc123/public";
        QTest::newRow("empty path") << "https://img.test"
                                    << "/public"
                                    << "https://img.test/public";
        // The whole segment has to match: "publicity" merely starts with "public", so it is kept
        // and extended.
        QTest::newRow("lookalike segment extended") << "https://img.test/a/publicity"
                                                    << "/public"
                                                    << "https://img.test/a/publicity/public";
        QTest::newRow("case matters") << "https://img.test/a/PUBLIC"
                                      << "/thumbnail"
                                      << "https://img.test/a/PUBLIC/thumbnail";
        // The change is confined to the path: ?x=1 and #f stay behind the new variant.
        QTest::newRow("query and fragment kept") << "https://img.test/a/medium?x=1#f"
                                                 << "/public"
                                                 << "https://img.test/a/public?x=1#f";
    }

    void imageVariants()
    {
        QFETCH(QString, url);
        QFETCH(QString, variant);
        QFETCH(QString, expected);
        const auto got = imageVariant(QUrl(url), variant);
        QVERIFY(got);
        QCOMPARE(got->toString(), expected);
    }

    // The choice follows a fixed preference, public and then thumbnail, and not the order of the
    // list. A medium address is not used as a fallback, so a list holding nothing else yields no
    // choice.
    void variantChoice_data()
    {
        QTest::addColumn<QStringList>("variants");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("public first even when listed last") << QStringList {"https://i/x/thumbnail",
            "https://i/x/public"} << std::optional<QString>("https://i/x/public");
        QTest::newRow("thumbnail without public") << QStringList {"https://i/x/medium",
            "https://i/x/thumbnail"} << std::optional<QString>("https://i/x/thumbnail");
        QTest::newRow("neither") << QStringList {"https://i/x/medium"} << std::optional<QString>();
        QTest::newRow("none") << QStringList {} << std::optional<QString>();
    }

    void variantChoice()
    {
        QFETCH(QStringList, variants);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(pickImageVariant(variants), expected);
    }

    // Covers decoding of a task, its generated id and its equality. CreatedTime names no zone in
    // the text and is read as UTC.
    void faceTasks()
    {
        const auto t
            = FaceTask::fromServer(j("{'ID':'t1','TaskStatus':'success','OutputURL':'https://o/"
                                     "x','CreatedTime':'2024-01-02 03:04:05','Duration':1.5}"));
        QVERIFY(t && !t->isProcessing());
        QCOMPARE(t->TaskStatus, std::optional(FaceTaskStatus::success));
        QCOMPARE(
            t->CreatedTime, std::optional(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        QCOMPARE(t->Duration, std::optional(1.5));

        // The status must match exactly, so the trailing blank makes it absent, and a task without
        // a status does not count as processing.
        const auto odd = FaceTask::fromServer(j("{'TaskStatus':'processing '}"));
        QVERIFY(odd && !odd->TaskStatus && !odd->isProcessing());
        // A task that arrives without an ID is given one: 36 characters, which is the length of a
        // UUID written with hyphens and no braces, in capitals.
        QCOMPARE(odd->ID.size(), 36);
        QCOMPARE(odd->ID, odd->ID.toUpper());

        FaceTask a, b;
        // The ids are made equal first so that the comparison turns on the other fields. A
        // differing Source is then ignored, but a Duration of 0 against an absent one makes the
        // tasks unequal.
        b.ID = a.ID;
        b.Source = QUrl(QStringLiteral("https://s"));
        QCOMPARE(a, b);
        b.Duration = 0;
        QVERIFY(!(a == b));
        QCOMPARE(title(FaceTaskStatus::processing), QStringLiteral("处理中"));
    }

    // Shows how these two record types treat ids, addresses, dates and enum text, which is not the
    // same as in the user record.
    void avatarFacesAndCollections()
    {
        const auto face
            = UserAvatarFace::fromServer(j("{'ID':7,'AType':'Body','ImageURL':'https://img.test/"
                                           "a%20b.png','CreatedAt':'2024-01-02 03:04:05'}"));
        QVERIFY(face);
        // The numeric ID 7 is accepted and kept as the text "7". QuilloraUser, by contrast, leaves
        // a numeric UserID absent.
        QCOMPARE(face->ID, std::optional<QString>("7"));
        QCOMPARE(face->ImageURL->toString(QUrl::FullyEncoded),
            QStringLiteral("https://img.test/a%20b.png"));
        // Text that is no address as written leaves the field absent.
        QVERIFY(
            !UserAvatarFace::fromServer(j("{'ImageURL':'https://img.test/a b.png'}"))->ImageURL);
        QCOMPARE(face->AType, std::optional(NetworkAPIUploadAvatarBodyType::Body));
        QCOMPARE(
            face->CreatedAt, std::optional(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        // Body types are matched against fixed raw texts. Unknown text yields nothing rather than
        // a default, and the face itself still decodes.
        QVERIFY(!avatarBodyTypeFromRaw(QStringLiteral("avatar")));
        QVERIFY(!UserAvatarFace::fromServer(j("{'AType':'avatar'}"))->AType);

        const auto item
            = JIN_Model::fromServer(j("{'ID':'1','category_name':'猫','CreatedAt':'yesterday'}"));
        QVERIFY(item && !item->CreatedAt);
        QCOMPARE(item->category_name, std::optional<QString>("猫"));
        // The two differ in image_url alone and still compare equal, so == does not notice a
        // changed picture address.
        JIN_Model x, y;
        y.image_url = QUrl(QStringLiteral("https://other"));
        QCOMPARE(x, y);
    }

    void mainUserStoredForm()
    {
        MainUser user(serverUser("u1"), HankoCreateUserResponse {});
        user.hankoUser.email = QStringLiteral("a@b.c");
        const auto back = MainUser::fromStored(user.toStored());
        QVERIFY(back);
        QCOMPARE(back->quilloraUser.UserID, std::optional<QString>("u1"));
        QCOMPARE(back->hankoUser.email, std::optional<QString>("a@b.c"));

        // The flag is a required part of the stored form. Without it the whole record is refused,
        // even though both inner records are intact.
        QJsonObject missingFlag = user.toStored();
        missingFlag.remove(QStringLiteral("hasAlreadyMoveToEXTRA_V3_conflict"));
        QVERIFY(!MainUser::fromStored(missingFlag));
        // A stored user that does not decode reads as signed out.
        m_store->setValue(QString::fromLatin1(MainUser::storageKey),
            QString::fromUtf8(QJsonDocument(missingFlag).toJson()));
        QVERIFY(!MainUser::current());

        // An empty server id counts as present; only absence falls through to the sign-in id.
        MainUser derived;
        derived.hankoUser.userID = QStringLiteral("h1");
        QCOMPARE(derived.userID(), std::optional<QString>("h1"));
        // Assigning a null QString makes the optional present with empty text, so the fallback no
        // longer applies.
        derived.quilloraUser.UserID = QString();
        QCOMPARE(derived.userID(), std::optional<QString>(QString()));
    }

    // A user has two JSON forms with the same keys and different dates. The test fixes the exact
    // output of each and then reads both back.
    void userForms()
    {
        QuilloraUser user = serverUser("u1", "名字");
        user.Email = QStringLiteral("a@b.c");
        user.Avatar = QStringLiteral("https://a/x.png");
        user.code = QStringLiteral("c0");
        user.created = QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30, 123), Qt::UTC);
        user.updated = QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30), Qt::UTC);

        // The server's keys as they are, its two date texts in UTC.
        const QJsonObject server = user.toServer();
        QCOMPARE(server,
            j("{'UserID':'u1','Email':'a@b.c','Avatar':'https://a/"
              "x.png','UserName':'名字','code':'c0',"
              "'created':'2023-05-01T10:20:30.123Z','updated':'2023-05-01 10:20:30'}")
                .toObject());
        // The stored form: the same keys, dates as seconds since 2001.
        const QJsonObject stored = user.toStored();
        // The reference point is 2001-01-01 UTC. Up to 2023-05-01 there are 8155 days, or
        // 704592000 seconds; 10:20:30 adds 37230, which gives 704629230. The .123 keeps the
        // milliseconds of created.
        QCOMPARE(stored,
            j("{'UserID':'u1','Email':'a@b.c','Avatar':'https://a/"
              "x.png','UserName':'名字','code':'c0',"
              "'created':704629230.123,'updated':704629230}")
                .toObject());

        // Fields are compared one by one because == on users ignores the id and would let a lost
        // UserID pass.
        for (const auto &back :
            {QuilloraUser::fromServer(server), QuilloraUser::fromStored(stored)}) {
            QVERIFY(back);
            QCOMPARE(back->UserID, user.UserID);
            QCOMPARE(back->Email, user.Email);
            QCOMPARE(back->Avatar, user.Avatar);
            QCOMPARE(back->UserName, user.UserName);
            QCOMPARE(back->code, user.code);
            QCOMPARE(back->created, user.created);
            QCOMPARE(back->updated, user.updated);
        }
        // Absent fields are left out of both forms.
        QCOMPARE(serverUser("u2").toStored(), j("{'UserID':'u2','UserName':'n'}").toObject());
        QCOMPARE(serverUser("u2").toServer(), j("{'UserID':'u2','UserName':'n'}").toObject());
        // A stored date is no server date and the other way round.
        QVERIFY(!QuilloraUser::fromServer(stored)->created);
        QVERIFY(!QuilloraUser::fromStored(server)->updated);
    }

    // Pins the exact key names on disk, such as user_id for userID and email_id for emailID.
    // Changing one would make records that are already saved lose that field, or be refused where
    // the key is required.
    void mainUserStoredKeys()
    {
        MainUser user(serverUser("u1"), HankoCreateUserResponse {});
        user.hankoUser.userID = QStringLiteral("h1");
        user.hankoUser.emailID = QStringLiteral("e1");
        user.hankoUser.verified = true;
        user.hankoUser.webauthnCredentials
            = HankoCreateUserResponse::WebauthnCredentials {QStringLiteral("k")};
        user.hasAlreadyMoveToEXTRA_V3_conflict = true;
        const QJsonObject stored = user.toStored();
        QCOMPARE(stored,
            j("{'quilloraUser':{'UserID':'u1','UserName':'n'},"
              "'hankoUser':{'user_id':'h1','email_id':'e1','verified':true,'webauthn_credentials':{"
              "'id':'k'}},"
              "'hasAlreadyMoveToEXTRA_V3_conflict':true}")
                .toObject());
        const auto back = MainUser::fromStored(stored);
        QVERIFY(back);
        QCOMPARE(back->hankoUser.userID, user.hankoUser.userID);
        QCOMPARE(back->hankoUser.verified, std::optional(true));
        QCOMPARE(back->hankoUser.webauthnCredentials, user.hankoUser.webauthnCredentials);
        QVERIFY(back->hasAlreadyMoveToEXTRA_V3_conflict);

        QuilloraExtraSetting setting;
        // One limit is changed and the other three stay untouched, so the comparison also fixes
        // their defaults: 4096, 16384 and 32768.
        setting.limit_token_4_8 = 9000;
        setting.support_models = {QStringLiteral("m1")};
        QCOMPARE(setting.toStored(),
            j("{'limit_token_3_5':4096,'limit_token_3_5_16':16384,'limit_token_4_8':9000,"
              "'limit_token_4_32':32768,'support_models':['m1']}")
                .toObject());
        QCOMPARE(QuilloraExtraSetting::fromStored(setting.toStored()), std::optional(setting));
    }

    // Rows for both stored record types share one table, with isUser selecting the decoder. The
    // outer parts must be present and of the right kind, whereas values inside the two nested user
    // records may be unfit and are then absent.
    void storedRecordsStrict_data()
    {
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");

        const auto user = [](const char *name, const char *json, bool accepted) {
            QTest::newRow(name) << true << QString::fromUtf8(json) << accepted;
        };
        user("user: complete",
            "{'quilloraUser':{'UserID':'u'},'hankoUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':"
            "false}",
            true);
        user("user: other keys ignored",
            "{'quilloraUser':{'UserID':'u','later':1},'hankoUser':{},'hasAlreadyMoveToEXTRA_V3_"
            "conflict':false,'x':2}",
            true);
        user("user: inner value of another kind is absent",
            "{'quilloraUser':{'UserID':7},'hankoUser':{'verified':1},'hasAlreadyMoveToEXTRA_V3_"
            "conflict':false}",
            true);
        user("user: no server record", "{'hankoUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':false}",
            false);
        user("user: no sign-in record",
            "{'quilloraUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':false}", false);
        user("user: server record as text",
            "{'quilloraUser':'u','hankoUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':false}", false);
        // The flag must be a real boolean: 0 is not read as false, and the record is refused.
        user("user: flag as number",
            "{'quilloraUser':{},'hankoUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':0}", false);
        user("user: flag null",
            "{'quilloraUser':{},'hankoUser':{},'hasAlreadyMoveToEXTRA_V3_conflict':null}", false);

        const auto setting = [](const char *name, const char *json, bool accepted) {
            QTest::newRow(name) << false << QString::fromUtf8(json) << accepted;
        };
        setting("setting: complete",
            "{'limit_token_3_5':1,'limit_token_3_5_16':2,'limit_token_4_8':3,'limit_token_4_32':4,'"
            "support_models':[]}",
            true);
        setting("setting: fraction",
            "{'limit_token_3_5':1.5,'limit_token_3_5_16':2,'limit_token_4_8':3,'limit_token_4_32':"
            "4,'support_models':[]}",
            false);
        setting("setting: limit as text",
            "{'limit_token_3_5':'1','limit_token_3_5_16':2,'limit_token_4_8':3,'limit_token_4_32':"
            "4,'support_models':[]}",
            false);
        // One element that is not text refuses the whole stored setting. The server decoder, given
        // such a list, drops the element and keeps the rest.
        setting("setting: model that is no text",
            "{'limit_token_3_5':1,'limit_token_3_5_16':2,'limit_token_4_8':3,'limit_token_4_32':4,'"
            "support_models':['m',5]}",
            false);
        setting("setting: models as text",
            "{'limit_token_3_5':1,'limit_token_3_5_16':2,'limit_token_4_8':3,'limit_token_4_32':4,'"
            "support_models':'m'}",
            false);
    }

    void storedRecordsStrict()
    {
        QFETCH(bool, isUser);
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        const QJsonValue value = j(json.toUtf8().constData());
        if (isUser) {
            QCOMPARE(MainUser::fromStored(value).has_value(), accepted);
        } else {
            QCOMPARE(QuilloraExtraSetting::fromStored(value).has_value(), accepted);
        }
    }

    void serverValuesOfAnotherKind()
    {
        // Nothing is converted: a value of another kind leaves the field absent or at its default.
        const auto user = QuilloraUser::fromServer(
            j("{'UserID':7,'Email':null,'UserName':['x'],'code':true,'updated':1700000000}"));
        QVERIFY(user && !user->UserID && !user->Email && !user->UserName && !user->code
            && !user->updated);
        const auto setting = QuilloraExtraSetting::fromServer(
            j("{'limit_token_3_5':'9000','limit_token_4_8':1.5,'limit_token_4_32':null,'support_"
              "models':'[\"m\"]'}"));
        QVERIFY(setting);
        QCOMPARE(*setting, QuilloraExtraSetting());
        // Text is not accepted where a list or a flag belongs: variants and success both end up
        // absent, while the result object around variants is kept.
        const auto upload
            = UploadImageResponse::fromServer(j("{'result':{'id':'i','variants':'https://i/x/"
                                                "public'},'success':'true','messages':[]}"));
        QVERIFY(upload && upload->result && !upload->result->variants && !upload->success
            && !upload->errors);
        // An empty list that was sent is present, unlike errors, which was not sent. The
        // difference survives writing, where messages appears as [] and errors does not appear.
        QCOMPARE(upload->messages, std::optional(QStringList()));
        QCOMPARE(upload->toStored(), j("{'result':{'id':'i'},'messages':[]}").toObject());
        QVERIFY(!UploadImageResponse::fromServer(j("['x']")));
        // List elements that are not text are dropped; a result that is no object is none.
        const auto refused = UploadImageResponse::fromServer(
            j("{'result':'x','errors':[{'code':5400,'message':'m'},'e']}"));
        QVERIFY(refused && !refused->result);
        // In this record the numbers 0 and 1 do count as flags, and they are written back as true
        // booleans. The sign-in record is stricter: its verified flag sent as 1 is absent, as
        // checked further down.
        const auto flags
            = UploadImageResponse::fromServer(j("{'result':{'requireSignedURLs':0},'success':1}"));
        QCOMPARE(flags->success, std::optional(true));
        QCOMPARE(flags->result->requireSignedURLs, std::optional(false));
        QCOMPARE(flags->toStored(),
            j("{'result':{'requireSignedURLs':false},'success':true}").toObject());
        QCOMPARE(refused->errors, std::optional(QStringList {"e"}));
        QCOMPARE(
            QuilloraExtraSetting::fromServer(j("{'support_models':['m1',5,null]}"))->support_models,
            QStringList {"m1"});
        const auto stored
            = MainUser::fromStored(j("{'quilloraUser':{'UserID':7},'hankoUser':{'verified':1},'"
                                     "hasAlreadyMoveToEXTRA_V3_conflict':false}"));
        QVERIFY(stored && !stored->quilloraUser.UserID && !stored->hankoUser.verified);

        // An error's code must be a whole number: 3.5 is dropped, not truncated, while 401 is
        // kept.
        const NetworkErrorModel error
            = NetworkErrorModel::fromJson(j("{'name':5,'message':'m','code':3.5}").toObject());
        QVERIFY(!error.name && !error.code);
        QCOMPARE(error.message, std::optional<QString>("m"));
        QCOMPARE(NetworkErrorModel::fromJson(j("{'code':401}").toObject()).code,
            std::optional<qint64>(401));
    }

    // Rows describe who is signed in, whose record arrives and whether it is taken. An empty
    // stored id here means the field is left unset, which is what lets the last row match through
    // the sign-in id h1.
    void merge_data()
    {
        QTest::addColumn<QString>("storedServerId"); // "-" for no stored user
        QTest::addColumn<QString>("storedHankoId");
        QTest::addColumn<QString>("incomingId");
        QTest::addColumn<bool>("taken");

        QTest::newRow("matching user is taken") << "u1"
                                                << ""
                                                << "u1" << true;
        QTest::newRow("another user's record is ignored") << "u1"
                                                          << ""
                                                          << "u2" << false;
        QTest::newRow("empty id is ignored") << "u1"
                                             << ""
                                             << "" << false;
        QTest::newRow("nobody signed in: nothing is created") << "-"
                                                              << ""
                                                              << "u1" << false;
        QTest::newRow("matched through the sign-in id") << ""
                                                        << "h1"
                                                        << "h1" << true;
    }

    // Merging updates the signed-in user when the incoming id equals that user's effective id;
    // otherwise it must change nothing and post nothing.
    void merge()
    {
        QFETCH(QString, storedServerId);
        QFETCH(QString, storedHankoId);
        QFETCH(QString, incomingId);
        QFETCH(bool, taken);

        if (storedServerId != QLatin1String("-")) {
            MainUser stored;
            // Set just when there is text, because an empty server id would count as present and
            // hide the sign-in id.
            if (!storedServerId.isEmpty())
                stored.quilloraUser.UserID = storedServerId;
            if (!storedHankoId.isEmpty())
                stored.hankoUser.userID = storedHankoId;
            stored.quilloraUser.UserName = QStringLiteral("old");
            MainUser::saveCurrent(stored);
        }
        const auto before = MainUser::current();
        // Cleared after the setup, as saving the stored user can post as well and would upset the
        // count checked below.
        m_posted.clear();

        QuilloraUser incoming = serverUser("", "new");
        incoming.UserID = incomingId;
        MainUser::merge(incoming);

        const auto after = MainUser::current();
        if (taken) {
            QVERIFY(after);
            QCOMPARE(after->quilloraUser.UserName, std::optional<QString>("new"));
            // Merging replaces the server half of the user; the sign-in half has to survive it.
            QCOMPARE(after->hankoUser.userID, before->hankoUser.userID);
            // Checked without running the event loop, so the notification must have been posted by
            // the time merge() returns. Its payload is the merged user, not the old one.
            QCOMPARE(m_posted.size(), 1);
            QCOMPARE(m_posted.first().first, QString::fromLatin1(MainUser::refreshedNotification));
            QCOMPARE(m_posted.first().second.value<MainUser>().quilloraUser.UserName,
                std::optional<QString>("new"));
        } else {
            QCOMPARE(after.has_value(), before.has_value());
            if (after)
                QCOMPARE(after->quilloraUser.UserName, std::optional<QString>("old"));
            QVERIFY(m_posted.isEmpty());
        }
    }

    // Saving no user counts as signing out: the stored user goes, a notification without payload
    // is posted at once, and the banner follows later.
    void savingWithoutUserSaysSignedOut()
    {
        UserToken::setValue(QStringLiteral("tok"));
        MainUser::saveCurrent(MainUser(serverUser("u1"), {}));
        // Gives a delayed banner time to appear, so the empty list after it shows that saving a
        // real user announces no sign-out.
        QTest::qWait(700);
        QVERIFY(m_banners.isEmpty());

        m_posted.clear();
        MainUser::saveCurrent(std::nullopt);
        QVERIFY(!MainUser::current());
        QCOMPARE(m_posted.size(), 1);
        QVERIFY(!m_posted.first().second.isValid());
        // Still empty right after saving, since the banner is delayed; the next check runs the
        // event loop until it arrives or the wait times out.
        QVERIFY(m_banners.isEmpty());
        QTRY_COMPARE(m_banners, QStringList {"😊 退出成功"});
        // Only signOut() deletes the token.
        QCOMPARE(UserToken::value(), std::optional<QString>("tok"));

        m_banners.clear();
        // A user without any id set gets the same sign-out banner as no user at all.
        MainUser::saveCurrent(MainUser());
        QTRY_COMPARE(m_banners, QStringList {"😊 退出成功"});
    }

    // The cookie needs both a login host and a token. The test removes each in turn and expects no
    // cookie.
    void hankoCookie()
    {
        AccountConfig::loginHost = QStringLiteral("login.example.test");
        QVERIFY(!MainUser::makeHankoCookie());
        UserToken::setValue(QStringLiteral("tok"));
        const auto cookie = MainUser::makeHankoCookie();
        QVERIFY(cookie);
        QCOMPARE(cookie->name(), QByteArray("hanko"));
        QCOMPARE(cookie->value(), QByteArray("tok"));
        QCOMPARE(cookie->domain(), QStringLiteral("login.example.test"));
        QCOMPARE(cookie->path(), QStringLiteral("/"));
        QVERIFY(cookie->isSecure());
        const QDateTime month = QDateTime::currentDateTime().addMonths(1);
        // The expected expiry is worked out from a second, slightly later clock reading, so a few
        // seconds of difference are allowed.
        QVERIFY(qAbs(cookie->expirationDate().secsTo(month)) < 5);

        QList<QNetworkCookie> handed;
        // The hook refers to a local list, so it is taken out again right after use; left in
        // place, it would outlive the list.
        MainUser::setWebCookieHooks([&](const QNetworkCookie &c) { handed << c; }, {});
        MainUser::setHankoCookie();
        MainUser::setWebCookieHooks({}, {});
        QCOMPARE(handed.size(), 1);

        // The host is static and not reset by init(), so clearing it also keeps it from leaking
        // into later tests. The token is still set here, which shows that the missing host alone
        // prevents the cookie.
        AccountConfig::loginHost.clear();
        QVERIFY(!MainUser::makeHankoCookie());
    }

    // Equality works on the resolved values, not the raw fields: an email in a matches the same
    // text in b's emailID, and a userID matches an equal id.
    void hankoEquality()
    {
        HankoCreateUserResponse a, b;
        a.email = QStringLiteral("x@y");
        b.emailID = QStringLiteral("x@y");
        a.userID = QStringLiteral("1");
        b.id = QStringLiteral("1");
        QCOMPARE(a, b);
        b.id = QStringLiteral("2");
        QVERIFY(!(a == b));
    }

    void environmentAsksForRestart()
    {
        // A store of its own, separate from the one MainUser uses, and declared before the holder
        // so that it outlives it.
        SettingsStore standard(m_dir.filePath(QStringLiteral("standard.json")));
        NetworkEnviroment holder(&standard);
        QCOMPARE(holder.environment(), EnvironmentType::release);
        QVERIFY(!holder.isDeveloperMode());
        QSignalSpy restart(&holder, &NetworkEnviroment::restartRequested);

        holder.setEnvironment(EnvironmentType::debug);
        QCOMPARE(
            standard.value(QStringLiteral("EnviromentKey")).toString(), QStringLiteral("debug"));
        holder.setDeveloperMode(true);
        QCOMPARE(standard.value(QStringLiteral("DeveloperModeKey")), QJsonValue(true));
        // One request for each of the two changes. The holder merely signals that a restart is
        // wanted and leaves acting on it to others.
        QCOMPARE(restart.count(), 2);
        QTest::qWait(200); // still running: nothing ends the program

        // Written straight to the store, behind the holder's back. The getters still see the new
        // values, and fall back to release and false because "staging" is no known environment and
        // "yes" is no boolean.
        standard.setValue(QStringLiteral("EnviromentKey"), QStringLiteral("staging"));
        standard.setValue(QStringLiteral("DeveloperModeKey"), QStringLiteral("yes"));
        QCOMPARE(holder.environment(), EnvironmentType::release);
        QVERIFY(!holder.isDeveloperMode());
    }
};

// Runs without a graphical application but with an event loop, which the delayed banner checks
// need. The moc output is included below because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstServerRecords)
#include "tst_server_records.moc"
