/*
 * Runs the client for the product server, NetworkAPIInteractor, against a scripted local HTTP
 * server and checks both the requests it sends and what it makes of the answers. The client,
 * token, cookies and notification bus are shared by the process, so init() starts a new server and
 * resets that state before a test or data row runs. A test scripts an answer, waits for the
 * client's coroutine to finish, then reads the recorded calls together with the banners and
 * notifications gathered in the members. The functions ending in _data supply the rows for the
 * test that has the same name without the suffix.
 */
#include "foundation/notification_bus.h"
#include "foundation/settings_store.h"
#include "platform/bounded_reply.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"
#include "server/network_cookies.h"
#include "server/request_runner.h"
#include "server/server_notices.h"
#include "server/user_token.h"
#include "support/endless_server.h"
#include "support/fake_product_server.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using quillora::test::FakeAnswer;
using quillora::test::FakeProductServer;
using quillora::test::RecordedCall;

// One endpoint call; true when it gave an answer.
using Call = std::function<QCoro::Task<bool>(NetworkAPIInteractor &)>;
// QTest stores column values as QVariants, so addColumn<Call> and QFETCH need the type registered.
// The macro specialises a Qt template and therefore has to stay outside the namespaces.
Q_DECLARE_METATYPE(Call)

namespace {

// The endpoints return optionals of many different types, but a table column has one type. This
// wrapper reduces each endpoint to "did it give an answer". T is spelled out at the call sites
// because it can't be deduced from a lambda.
template<class T> Call call(std::function<QCoro::Task<std::optional<T>>(NetworkAPIInteractor &)> fn)
{
    // The lambda is a coroutine, and its captured fn lives in the closure, not in the coroutine
    // frame. The Call must therefore outlive the task it returns; endpoints() keeps it in a local
    // while it waits.
    return [fn](NetworkAPIInteractor &api) -> QCoro::Task<bool> {
        const auto answer = co_await fn(api);
        co_return answer.has_value();
    };
}

// Single quotes stand for double quotes, so the expected bodies read without escapes.
QJsonObject j(const char *text)
{
    // "{'id':'7'}" becomes {"id":"7"}. An apostrophe inside a value would be turned into a quote
    // as well, and text that doesn't parse gives an empty object, not an error.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// The query decoded, keys sorted: "a=1&b=x y".
QString decodedQuery(const QUrlQuery &query)
{
    // Sorting makes the comparison independent of the order in which the client adds its
    // parameters, so expected strings in the tables must list their keys alphabetically. A request
    // with no query gives an empty string.
    auto items = query.queryItems(QUrl::FullyDecoded);
    std::sort(items.begin(), items.end());
    QStringList pairs;
    for (const auto &item : items)
        pairs << item.first + u'=' + item.second;
    return pairs.join(u'&');
}

QJsonObject user(const char *id, const char *name = "N")
{
    return QJsonObject {{"UserID", QString::fromUtf8(id)}, {"UserName", QString::fromUtf8(name)},
        {"Avatar", "https://img.test/a.png"}};
}

// Sets nothing but the UserID, so a name found on the current user later must have come from a
// server answer.
MainUser signedInUser(const char *id)
{
    QuilloraUser server;
    server.UserID = QString::fromLatin1(id);
    return MainUser(server, HankoCreateUserResponse {});
}

// The payload of an upload answer, with its own nested "result" and "success". Tests still wrap it
// in FakeAnswer::envelope, which adds the outer layer.
QJsonObject uploadAnswer(const QStringList &variants)
{
    return QJsonObject {
        {"result",
            QJsonObject {{"id", "img1"}, {"variants", QJsonArray::fromStringList(variants)}}},
        {"success", true}};
}

} // namespace

// QtTest runs all the slots on one instance, so the members keep their values from test to test
// unless init() resets them.
class TstProductServer : public QObject
{
    Q_OBJECT

private:
    // Replaced by hand in init(); the parent only takes care of the last one. It is null after the
    // test that deletes the server, which the next delete accepts.
    FakeProductServer *m_server = nullptr;
    // Banner titles in the order shown. Tests compare the list exactly where an extra banner would
    // be an error.
    QStringList m_banners;
    int m_dismissals = 0;
    QStringList m_posted;
    QTemporaryDir m_dir;
    // Owned here, while MainUser is given just the raw pointer, so the two must be changed
    // together.
    std::unique_ptr<SettingsStore> m_settings;

    // Spins an event loop until the task has finished, then returns its result. Since the
    // coroutine is done by then, tests can pass callbacks that capture their locals by reference.
    template<class T> T wait(QCoro::Task<T> &&task) { return QCoro::waitFor(std::move(task)); }

private Q_SLOTS:
    // The connection and the presenter are set up once for the whole run. Making them in init()
    // would add another connection each time and record each notification repeatedly.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        connect(&NotificationBus::shared(), &NotificationBus::posted, this,
            [this](const QString &name, const QVariant &) { m_posted << name; });
        ServerNotices::setPresenter([this](const QString &title, double) { m_banners << title; },
            [this] { ++m_dismissals; });
    }

    void init()
    {
        // The old server goes first, along with the calls it recorded, so counts such as count()
        // == 1 refer to the current test alone.
        delete m_server;
        m_server = new FakeProductServer(this);
        QVERIFY(m_server->start());
        NetworkAPIInteractor::setBaseURL(m_server->baseUrl(QStringLiteral("/api")).toString());
        static int run = 0;
        // The counter gives each run its own file, settings-1.json, then settings-2.json and so
        // on, so no test reads a user saved by an earlier one.
        m_settings = std::make_unique<SettingsStore>(
            m_dir.filePath(QStringLiteral("settings-%1.json").arg(++run)));
        // The assignment above has just destroyed the previous store, whose address MainUser was
        // given, so the new one is handed over before anything else touches MainUser.
        MainUser::setStore(m_settings.get());
        UserToken::setValue(std::nullopt);
        NetworkCookies::shared().clearCookies();
        // Emptied last, so that anything reported during the reset above isn't counted against the
        // coming test.
        m_banners.clear();
        m_posted.clear();
        m_dismissals = 0;
    }

    void endpoints_data()
    {
        // Rows must stream their values in this column order and with these exact types. QTest
        // turns a plain string literal into a QString, which suits path and query, but the method
        // column needs an explicit QByteArray.
        QTest::addColumn<Call>("invoke");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonObject>("body");

        using I = NetworkAPIInteractor;
        // A filler for the GET rows: endpoints() doesn't compare it, but checks that the request
        // had no body at all.
        const QJsonObject none;
        QTest::newRow("user") << call<QuilloraUser>([](I &a) { return a.getUserInfo(); })
                              << QByteArray("GET") << "/api/user" << QString() << none;
        QTest::newRow("extra settings")
            << call<QuilloraExtraSetting>([](I &a) { return a.extraSettings(); })
            << QByteArray("GET") << "/api/extraSettings" << QString() << none;
        QTest::newRow("create user with inviter") << call<APIResonse<QuilloraUser>>([](I &a) {
            return a.createUser("a@b.c", QStringLiteral("inv"));
        }) << QByteArray("POST") << "/api/createUser"
                                                  << QString()
                                                  << j("{'email':'a@b.c','invite_id':'inv'}");
        // An absent optional has to leave its key out. Bodies are compared as whole objects, so
        // sending "invite_id" as null would fail this row.
        QTest::newRow("create user without inviter") << call<APIResonse<QuilloraUser>>([](I &a) {
            return a.createUser("a@b.c", std::nullopt);
        }) << QByteArray("POST") << "/api/createUser" << QString()
                                                     << j("{'email':'a@b.c'}");
        QTest::newRow("update name only") << call<APIResonse<QuilloraUser>>([](I &a) {
            return a.updataUserWithAvatarAndName(std::nullopt, "名字");
        }) << QByteArray("POST") << "/api/updateUserInfo"
                                          << QString() << j("{'name':'名字'}");
        QTest::newRow("update avatar and name")
            << call<APIResonse<QuilloraUser>>([](I &a) {
                   return a.updataUserWithAvatarAndName(
                       QStringLiteral("https://img.test/x/public"), "n");
               })
            << QByteArray("POST") << "/api/updateUserInfo" << QString()
            << j("{'avatar':'https://img.test/x/public','name':'n'}");
        QTest::newRow("create emoji")
            << call<APIResonse<QString>>([](I &a) { return a.createEmoji("cat"); })
            << QByteArray("POST") << "/api/createEmoji" << QString() << j("{'prompt':'cat'}");
        QTest::newRow("delete emoji")
            << call<APIResonse<QString>>([](I &a) { return a.deleteEmoji("7"); })
            << QByteArray("POST") << "/api/deleteEmoji" << QString() << j("{'id':'7'}");
        QTest::newRow("emoji list without paging") << call<APIResonse<QList<QJsonValue>>>([](I &a) {
            return a.emojiList(std::nullopt, std::nullopt);
        }) << QByteArray("GET") << "/api/emojiList" << QString()
                                                   << none;
        // An offset of 0 must still be sent: zero is a real page position, unlike the std::nullopt
        // in the row above, which sends no query.
        QTest::newRow("public emoji list")
            << call<APIResonse<QList<QJsonValue>>>([](I &a) { return a.publicEmojiList(0, 20); })
            << QByteArray("GET") << "/api/publicEmojis"
            << "limit=20&offset=0" << none;
        QTest::newRow("emoji info")
            << call<APIResonse<QJsonValue>>([](I &a) { return a.emojiInfo("t1"); })
            << QByteArray("GET") << "/api/emojiInfo"
            << "taskID=t1" << none;
        QTest::newRow("add task puts target and source in place")
            << call<APIResonse<QString>>(
                   [](I &a) { return a.addTask("https://h/T", "https://h/S"); })
            << QByteArray("POST") << "/api/addTask" << QString()
            << j("{'target':'https://h/T','source':'https://h/S'}");
        QTest::newRow("face-swap tasks")
            << call<APIResonse<QList<FaceTask>>>([](I &a) { return a.faceSwapTasks(5, 10); })
            << QByteArray("GET") << "/api/tasks"
            << "limit=10&offset=5" << none;
        QTest::newRow("face-swap tasks without paging")
            << call<APIResonse<QList<FaceTask>>>(
                   [](I &a) { return a.faceSwapTasks(std::nullopt, std::nullopt); })
            << QByteArray("GET") << "/api/tasks" << QString() << none;
        // The id contains the characters that separate parts of an address. Sent unencoded, '#'
        // would start the fragment and '&' a second pair, so the sorted query would read
        // "b=c&taskID=a" and not match.
        QTest::newRow("task info with an id that needs encoding")
            << call<APIResonse<FaceTask>>([](I &a) { return a.getTaskInfo("a&b=c#d"); })
            << QByteArray("GET") << "/api/getTaskInfo"
            << "taskID=a&b=c#d" << none;
        QTest::newRow("register body image")
            << call<APIResonse<QString>>([](I &a) {
                   return a.uploadAvatarBody(
                       "https://img.test/1/public", NetworkAPIUploadAvatarBodyType::Body);
               })
            << QByteArray("POST") << "/api/uploadAvatarBody" << QString()
            << j("{'url':'https://img.test/1/public','type':'Body'}");
        // Offset and limit are independent: leaving out the offset still sends limit=3.
        QTest::newRow("avatar-body list") << call<APIResonse<QList<UserAvatarFace>>>([](I &a) {
            return a.avatarBodylist(std::nullopt, 3, NetworkAPIUploadAvatarBodyType::Avatar);
        }) << QByteArray("GET") << "/api/avatarBodylist"
                                          << "limit=3&type=Avatar" << none;
        QTest::newRow("delete avatar body") << call<APIResonse<QString>>([](I &a) {
            return a.deleteAvatarBody("9", NetworkAPIUploadAvatarBodyType::Avatar);
        }) << QByteArray("POST") << "/api/deleteAvatarBody"
                                            << QString() << j("{'avatarID':'9','type':'Avatar'}");
        QTest::newRow("add collection item")
            << call<APIResonse<QString>>(
                   [](I &a) { return a.uploadNewJIN("猫", "https://img.test/c/public"); })
            << QByteArray("POST") << "/api/uploadNewJIN" << QString()
            << j("{'jin_cat_name':'猫','imageUrl':'https://img.test/c/public'}");
        // The arguments 1 and 2 are offset and limit in that order, which the expected query shows
        // the other way round because of the sorting. The space in the name checks encoding too.
        QTest::newRow("collection items") << call<APIResonse<QList<JIN_Model>>>([](I &a) {
            return a.getJINListByCategory(1, 2, "猫 狗");
        }) << QByteArray("GET") << "/api/getJINListByCategory"
                                          << "jin_cat_name=猫 狗&limit=2&offset=1" << none;
        QTest::newRow("add category")
            << call<APIResonse<QString>>([](I &a) { return a.uploadNewCategory("c"); })
            << QByteArray("POST") << "/api/uploadNewCategory" << QString()
            << j("{'jin_cat_name':'c'}");
        QTest::newRow("all categories") << call<APIResonse<QList<JIN_Category_Model>>>([](I &a) {
            return a.getAllCategories();
        }) << QByteArray("GET") << "/api/getAllCategories"
                                        << QString() << none;
        // With one of the two optionals given, just that key may appear in the body. The category
        // row below checks the same from the other side, with an id and no second value.
        QTest::newRow("delete item by address only") << call<APIResonse<QString>>([](I &a) {
            return a.deleteJIN(std::nullopt, QStringLiteral("https://u"));
        }) << QByteArray("POST") << "/api/deleteJIN" << QString()
                                                     << j("{'url':'https://u'}");
        QTest::newRow("delete category by id only") << call<APIResonse<QString>>([](I &a) {
            return a.deleteJINCategory(QStringLiteral("1"), std::nullopt);
        }) << QByteArray("POST") << "/api/deleteJINCategory"
                                                    << QString() << j("{'id':'1'}");
    }

    void endpoints()
    {
        QFETCH(Call, invoke);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonObject, body);

        UserToken::setValue(QStringLiteral("t0k.en"));
        // Null data is enough here, since the row is about the request. The result of the wait is
        // ignored for the same reason.
        m_server->setDefaultResponse(FakeAnswer::envelope(QJsonValue::Null));
        wait(invoke(NetworkAPIInteractor::shared()));

        // Exactly one request: a retry or an additional call by the endpoint would fail the row.
        QCOMPARE(m_server->count(), 1);
        const RecordedCall got = m_server->last();
        QCOMPARE(got.method, method);
        QCOMPARE(got.path, path);
        QCOMPARE(decodedQuery(got.query), query);
        QCOMPARE(got.header("Authorization"), std::optional<QByteArray>("Bearer t0k.en"));
        QCOMPARE(got.header("X-Request-Device"), std::optional<QByteArray>("ios"));
        if (method == "POST") {
            QCOMPARE(got.header("Content-Type"), std::optional<QByteArray>("application/json"));
            // Compared as JSON objects, so neither key order nor spacing in the sent text matters.
            QCOMPARE(got.json(), body);
        } else {
            QVERIFY(got.body.isEmpty());
        }
        QVERIFY(m_banners.isEmpty());
        // The client is shared, so a request left in its counter would carry over into later
        // tests.
        QCOMPARE(NetworkAPIInteractor::shared().requestsInFlight(), 0);
    }

    void withoutTokenNoBearerIsSent()
    {
        // Relies on init() having removed the token. The answer is of no interest, just the header
        // that must be missing.
        wait(NetworkAPIInteractor::shared().getUserInfo());
        QVERIFY(!m_server->last().hasHeader("Authorization"));
    }

    void answersAreDecoded()
    {
        // The two dates cover two formats: ISO with milliseconds and a Z, and a plain "date time"
        // without a zone, which is expected to be read as UTC as well.
        QJsonObject u = user("u1", "小明");
        u.insert("created", "2023-05-01T10:20:30.123Z");
        u.insert("updated", "2023-05-01 10:20:30");
        m_server->setResponse("/api/user", FakeAnswer::envelope(u));
        const auto got = wait(NetworkAPIInteractor::shared().getUserInfo());
        QVERIFY(got);
        QCOMPARE(got->UserID, std::optional<QString>("u1"));
        QCOMPARE(got->UserName, std::optional<QString>("小明"));
        QCOMPARE(got->created,
            std::optional(QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30, 123), Qt::UTC)));
        QCOMPARE(
            got->updated, std::optional(QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30), Qt::UTC)));

        // Of the three elements, the string isn't a task and is dropped without failing the list,
        // so two remain and t2 moves to index 1. The t2 entry also shows that a task without a
        // status still decodes.
        m_server->setResponse("/api/tasks",
            FakeAnswer::envelope(
                QJsonArray {QJsonObject {{"ID", "t1"}, {"TaskStatus", "processing"}}, "not a task",
                    QJsonObject {{"ID", "t2"}}}));
        const auto tasks
            = wait(NetworkAPIInteractor::shared().faceSwapTasks(std::nullopt, std::nullopt));
        // Both the answer and its data are optional. QVERIFY leaves the test when it fails, which
        // guards the dereferences below.
        QVERIFY(tasks && tasks->data);
        QCOMPARE(tasks->data->size(), 2);
        QVERIFY(tasks->data->at(0).isProcessing());
        QCOMPARE(tasks->data->at(1).ID, QStringLiteral("t2"));
    }

    // Missing data in a successful envelope is an empty result, not an error, so the caller gets
    // nothing and the user sees no banner.
    void envelopeWithoutDataGivesNothingQuietly()
    {
        m_server->setResponse("/api/user", FakeAnswer::envelope());
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        QVERIFY(m_banners.isEmpty());
    }

    void textDataIsShown()
    {
        m_server->setResponse("/api/createEmoji", FakeAnswer::envelope("已提交"));
        const auto answer = wait(NetworkAPIInteractor::shared().createEmoji("x"));
        QVERIFY(answer);
        QCOMPARE(answer->result(), std::optional<QString>("已提交"));
        // The banner may be shown after the coroutine has returned, so the check keeps the event
        // loop running until it appears.
        QTRY_COMPARE(m_banners, QStringList {"已提交"});
    }

    void serverErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QStringList>("posted");

        // An expired sign-in reaches the client in three shapes: an error in a 200 answer, a 401,
        // and a body carrying its own code. All three rows must give this one text and the same
        // notification.
        const QString expired
            = QStringLiteral("❌ 出错啦！⚠️ 登录已过期，请重新登陆");
        QTest::newRow("expired sign-in in a 200 answer")
            << 200 << j("{'success':false,'error':'token invalid: JWT is expired'}") << expired
            << QStringList {"JWTExpired"};
        QTest::newRow("expired sign-in in a 401 answer")
            << 401 << j("{'error':'JWT is expired'}") << expired << QStringList {"JWTExpired"};
        QTest::newRow("expired sign-in as a coded body")
            << 200 << j("{'code':401,'message':'JWT is expired'}") << expired
            << QStringList {"JWTExpired"};
        // The notification depends on the message, not on status 409 alone: this text mentions
        // EXTRA and posts EXTRA_conflict, while the row below has the same status and posts
        // nothing.
        QTest::newRow("EXTRA conflict")
            << 409 << j("{'error':'Conflict detected on EXTRA.EventName'}")
            << QStringLiteral("❌ 出错啦！Conflict detected on EXTRA.EventName")
            << QStringList {"EXTRA_conflict"};
        QTest::newRow("other conflict posts nothing")
            << 409 << j("{'error':'Conflict detected'}")
            << QStringLiteral("❌ 出错啦！Conflict detected") << QStringList();
        // The banner comes from the HTTP status; the body's "no such user" must not appear in it.
        QTest::newRow("404") << 404 << j("{'message':'no such user'}")
                             << QStringLiteral("❌ 出错啦！404 Not Found") << QStringList();
    }

    void serverErrors()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, banner);
        QFETCH(QStringList, posted);

        m_server->setResponse("/api/user", FakeAnswer::json(body, status));
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        QTRY_COMPARE(m_banners, QStringList {banner});
        // Delivers whatever is still queued once the banner is up. Without this a late
        // notification could be missed, and the rows that expect none would pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(m_posted, posted);
        QVERIFY(m_dismissals >= 1);
    }

    void nonJsonAnswerCompletesWithNothing()
    {
        // Two bodies that aren't a JSON object, one not JSON at all and one a valid array. Both
        // must end the call with an empty result and no banner, and the count of 2 shows that both
        // requests really went out.
        m_server->setResponse(
            "/api/user", FakeAnswer::text("<html>maintenance</html>", 200, "text/html"));
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        m_server->setResponse("/api/user", FakeAnswer::text("[1,2]", 200, "application/json"));
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        QCOMPARE(m_server->count(), 2);
        QVERIFY(m_banners.isEmpty());
    }

    void unreachableServerGivesNothingAndSaysSo()
    {
        // The address has to be read while the server exists. Once the server is deleted, the
        // calls below go to an address it no longer serves.
        const QUrl base = m_server->baseUrl(QStringLiteral("/api"));
        delete m_server;
        m_server = nullptr;
        NetworkAPIInteractor::setBaseURL(base.toString());
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        QVERIFY(!wait(NetworkAPIInteractor::shared().uploadAvatar("u1", "x")));
        // The two calls take different paths through the client: a plain request reports with the
        // prefix "出错啦", an upload with "Error". The banners must arrive in the order of the calls.
        QTRY_COMPARE(m_banners.size(), 2);
        QCOMPARE(m_banners.at(0), QStringLiteral("❌ 出错啦！Unable to connect to the server!"));
        QCOMPARE(m_banners.at(1), QStringLiteral("❌ Error！Unable to connect to the server!"));
    }

    void endlessAnswerStopsAtItsCap_data() { quillora::test::EndlessServer::addEndlessBodyRows(); }

    // A peer that never ends its answer is cut off at the cap, as bytes arrive, and its text said
    // (bench/net measures what it costs in memory).
    void endlessAnswerStopsAtItsCap()
    {
        QFETCH(quillora::test::EndlessServer::Mode, mode);
        quillora::test::EndlessServer server(mode);
        // The body opens a JSON string that is never closed, so the answer can't become a complete
        // document and the client has to stop by size.
        server.setBody(R"({"success":true,"data":{"UserName":")", 'a');
        QVERIFY(server.listen());
        NetworkAPIInteractor::setBaseURL(server.url(QStringLiteral("/api")).toString());
        QVERIFY(!wait(NetworkAPIInteractor::shared().getUserInfo()));
        QTRY_COMPARE(m_banners,
            QStringList {
                QStringLiteral("❌ 出错啦！") + BoundedReply::overCapText(kMaxServerAnswerBytes)});
        // The comparison above follows the constant whatever its value; this line also fixes the
        // cap, as shown to the user, at 8 MB.
        QVERIFY(m_banners.first().contains(QLatin1String("8 MB")));
        // Giving up must also close the connection; otherwise the server could go on sending after
        // the caller has its result.
        QTRY_COMPARE(server.closedByClient(), 1);
    }

    void expiredSignInDuringUpload()
    {
        m_server->setResponse(
            "/api/uploadAvtar", FakeAnswer::json(j("{'error':'JWT is expired'}"), 401));
        QList<double> fractions;
        QVERIFY(!wait(NetworkAPIInteractor::shared().uploadAvatar(
            "u1", "x", [&](double f) { fractions << f; })));
        // Uploads show the bare sign-in text, without the "❌ 出错啦！" prefix that serverErrors()
        // expects for plain requests. The notification is the same.
        QTRY_COMPARE(m_banners, QStringList {"⚠️ 登录已过期，请重新登陆"});
        QCoreApplication::processEvents();
        QCOMPARE(m_posted, QStringList {"JWTExpired"});
    }

    void avatarUploadIsOneFilePart()
    {
        UserToken::setValue(QStringLiteral("tok"));
        // The zero bytes would expose any handling of the image as C text, and the tail starts
        // with "--" as multipart delimiters do. The size, 8 + 300000 + 5 = 300013 bytes, is large
        // enough to make a dropped piece show.
        const QByteArray png
            = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300000, '\0') + "--end";
        m_server->setResponse("/api/uploadAvtar",
            FakeAnswer::envelope(
                uploadAnswer({"https://img.test/i/thumbnail", "https://img.test/i/public"})));
        QList<double> fractions;
        const auto answer = wait(NetworkAPIInteractor::shared().uploadAvatar(
            "u1", png, [&](double f) { fractions << f; }));

        QVERIFY(answer && answer->data);
        // The public variant is chosen although the thumbnail comes first in the list, so the
        // choice goes by name and not by position.
        QCOMPARE(
            answer->data->preferredVariant(), std::optional<QString>("https://img.test/i/public"));
        const RecordedCall got = m_server->last();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QStringLiteral("/api/uploadAvtar"));
        QCOMPARE(decodedQuery(got.query), QStringLiteral("uid=u1"));
        QCOMPARE(got.header("Authorization"), std::optional<QByteArray>("Bearer tok"));
        const QByteArray type = got.header("Content-Type").value_or(QByteArray());
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        // The client picks the boundary, so the expected body is built from the one in its header.
        // Everything after the first '=' is used as it stands.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        const QByteArray expected = "--" + boundary + "\r\n"
            + "Content-Disposition: form-data; name=\"file\"; filename=\"u1.png\"\r\n"
            + "Content-Type: image/png\r\n\r\n" + png + "\r\n--" + boundary + "--\r\n";
        // Comparing the sizes first gives a readable failure with two numbers, and the QVERIFY
        // below avoids printing some 300 KB of binary data.
        QCOMPARE(got.body.size(), expected.size());
        QVERIFY(got.body == expected);

        QVERIFY(!fractions.isEmpty());
        for (double f : fractions)
            QVERIFY(f >= 0.0 && f <= 1.0);
        // Progress must end at exactly full, so a progress bar bound to it doesn't stop short.
        QCOMPARE(fractions.last(), 1.0);
    }

    void profileUpdateChoosesTheImageVariant_data()
    {
        QTest::addColumn<QStringList>("variants");
        QTest::addColumn<QString>("avatar"); // empty: no update is sent
        QTest::newRow("public wins")
            << QStringList {"https://img.test/i/thumbnail", "https://img.test/i/public"}
            << "https://img.test/i/public";
        QTest::newRow("thumbnail when there is no public")
            << QStringList {"https://img.test/i/medium", "https://img.test/i/thumbnail"}
            << "https://img.test/i/thumbnail";
        // A "medium" variant is no substitute: with neither public nor thumbnail there is no
        // address to store, so the profile stays untouched, name included.
        QTest::newRow("neither sends nothing")
            << QStringList {"https://img.test/i/medium"} << QString();
        QTest::newRow("no variants sends nothing") << QStringList() << QString();
    }

    void profileUpdateChoosesTheImageVariant()
    {
        QFETCH(QStringList, variants);
        QFETCH(QString, avatar);
        m_server->setResponse("/api/uploadAvtar", FakeAnswer::envelope(uploadAnswer(variants)));
        m_server->setResponse("/api/updateUserInfo", FakeAnswer::envelope(user("u1")));
        // updateUserWithAvatarAndName uploads the image and then updates the profile, unlike
        // updataUserWithAvatarAndName in the endpoint table, which is the single update request.
        const auto answer = wait(NetworkAPIInteractor::shared().updateUserWithAvatarAndName(
            "u1", QByteArray("img"), QStringLiteral("新名字")));
        if (avatar.isEmpty()) {
            QVERIFY(!answer);
            // The one call is the upload; the update must not follow it.
            QCOMPARE(m_server->count(), 1);
            return;
        }
        QVERIFY(answer && answer->data);
        QCOMPARE(m_server->count(), 2);
        QCOMPARE(m_server->last().path, QStringLiteral("/api/updateUserInfo"));
        QCOMPARE(m_server->last().json(), (QJsonObject {{"avatar", avatar}, {"name", "新名字"}}));
    }

    void profileUpdateWithoutImageSendsNameOnly()
    {
        // No image means no upload: the name goes straight to the update, with no "avatar" key in
        // the body.
        wait(NetworkAPIInteractor::shared().updateUserWithAvatarAndName(
            "u1", std::nullopt, QStringLiteral("n")));
        QCOMPARE(m_server->count(), 1);
        QCOMPARE(m_server->last().json(), j("{'name':'n'}"));
    }

    void cookiesTravelBackToTheServer()
    {
        // The value "a=b" contains an equals sign, so a cookie has to be split at its first '='.
        // Path and HttpOnly are instructions for the client and must not be sent back.
        m_server->setResponse("/api/user",
            FakeAnswer::envelope(user("u1"))
                .withHeader("Set-Cookie", "sid=a=b; Path=/; HttpOnly")
                .withHeader("Set-Cookie", "lang=zh"));
        wait(NetworkAPIInteractor::shared().getUserInfo());
        wait(NetworkAPIInteractor::shared().extraSettings());
        const QByteArray cookie = m_server->last().header("Cookie").value_or(QByteArray());
        // Both pairs are expected to end in ';', even the last one. Their order isn't checked.
        QVERIFY2(cookie.contains("sid=a=b;") && cookie.contains("lang=zh;"), cookie.constData());
        QVERIFY(!cookie.contains("Path"));

        // Neither the cookies nor the token reach a settings file.
        UserToken::setValue(QStringLiteral("secret-token"));
        MainUser::saveCurrent(signedInUser("u1"));
        // Covers the test's own store and the two shared ones, since a value could be written to
        // any of them. A store whose file can't be opened counts as empty content.
        for (SettingsStore *store :
            {m_settings.get(), &SettingsStore::appGroup(), &SettingsStore::standard()}) {
            QFile file(store->filePath());
            const QByteArray content
                = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            QVERIFY(!content.contains("sid") && !content.contains("a=b")
                && !content.contains("secret-token"));
        }
    }

    void signOutClearsTokenUserAndCookies()
    {
        UserToken::setValue(QStringLiteral("tok"));
        MainUser::saveCurrent(signedInUser("u1"));
        m_server->setResponse(
            "/api/user", FakeAnswer::envelope(user("u1")).withHeader("Set-Cookie", "sid=1"));
        wait(NetworkAPIInteractor::shared().getUserInfo());
        QVERIFY(!NetworkCookies::shared().cookies().isEmpty());

        int webClears = 0;
        // The hook captures a local by reference, so it must be taken out again before the test
        // returns; a later sign-out would otherwise write to a dead variable.
        MainUser::setWebCookieHooks({}, [&] { ++webClears; });
        MainUser::signOut();
        MainUser::setWebCookieHooks({}, {});

        QVERIFY(!UserToken::value());
        QVERIFY(!MainUser::current());
        QVERIFY(NetworkCookies::shared().cookies().isEmpty());
        QCOMPARE(webClears, 1);
        // Another request shows that the cleared state really governs what is sent, not just what
        // the accessors return.
        wait(NetworkAPIInteractor::shared().getUserInfo());
        QVERIFY(!m_server->last().hasHeader("Authorization"));
        QVERIFY(!m_server->last().hasHeader("Cookie"));
        QTRY_VERIFY(m_banners.contains(QStringLiteral("😊 退出成功")));
    }

    void refreshMergesTheUserAndStoresExtraSettings()
    {
        UserToken::setValue(QStringLiteral("tok"));
        MainUser::saveCurrent(signedInUser("u1"));
        m_server->setResponse("/api/user", FakeAnswer::envelope(user("u1", "新")));
        // The answer gives limit_token_4_8 but not limit_token_3_5. The first must become 9000,
        // while the second keeps its default of 4096.
        m_server->setResponse("/api/extraSettings",
            FakeAnswer::envelope(j("{'limit_token_4_8':9000,'support_models':['m1']}")));
        wait(MainUser::refresh());
        QCOMPARE(MainUser::current()->quilloraUser.UserName, std::optional<QString>("新"));
        QCOMPARE(MainUser::extraSetting().limit_token_4_8, 9000);
        QCOMPARE(MainUser::extraSetting().limit_token_3_5, 4096);
        QCOMPARE(MainUser::extraSetting().support_models, QStringList {"m1"});
    }

    void refreshWithoutUserFetchesNothing()
    {
        // init() has installed an empty store, so there is no current user, and refresh() must
        // return before asking the server for anything.
        wait(MainUser::refresh());
        QCOMPARE(m_server->count(), 0);
    }

    void faceSwapSubmission_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("banners");
        const QString submitting = QStringLiteral("提交换脸任务");
        QTest::newRow("accepted") << true << QString() << QStringList {submitting};
        QTest::newRow("refused with a reason")
            << false << QStringLiteral("队列已满")
            << QStringList {submitting, QStringLiteral("❌ 出错啦！队列已满")};
        QTest::newRow("refused without a reason reads as a failure")
            << false << QString() << QStringList {submitting, QStringLiteral("❌ 出错啦！请求失败")};
    }

    // Success is reported only once the server has taken the task; a refusal always says why.
    void faceSwapSubmission()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, reason);
        QFETCH(QStringList, banners);
        int uploads = 0;
        m_server->setHandler([&](const RecordedCall &c) {
            if (c.path == QLatin1String("/api/uploadAvtar")) {
                // Numbering the uploads gives each image its own address, i1 or i2, so a mix-up of
                // source and target would show. Which image gets which number isn't assumed below.
                ++uploads;
                return FakeAnswer::envelope(
                    uploadAnswer({QStringLiteral("https://img.test/i%1/thumbnail").arg(uploads)}));
            }
            if (c.path == QLatin1String("/api/addTask"))
                return FakeAnswer::envelope("ok", accepted, reason);
            return FakeAnswer::envelope("registered");
        });
        // The last field is the remote address. Left empty, it marks the image as still to be
        // uploaded, and the client fills it in. The test keeps the shared pointer in order to read
        // it afterwards.
        auto source = std::make_shared<AvatarDataModel>(AvatarDataModel {QUrl("file:///s.png"),
            AvatarDataModel::AvatarType::Source, QByteArray("S"), std::nullopt});
        auto target = std::make_shared<AvatarDataModel>(AvatarDataModel {QUrl("file:///t.png"),
            AvatarDataModel::AvatarType::Target, QByteArray("T"), std::nullopt});
        QList<bool> uploaded, submitted;
        // Starts at -1 to tell "the callback never ran" from "it ran before any task was sent",
        // which would give 0.
        int addTasksWhenSubmitted = -1;
        wait(NetworkAPIInteractor::shared().submitFaceSwapTask(
            "u1", {source, target}, {}, [&](bool ok) { uploaded << ok; },
            [&](bool ok) {
                submitted << ok;
                addTasksWhenSubmitted
                    = int(std::count_if(m_server->requests().begin(), m_server->requests().end(),
                        [](const RecordedCall &c) { return c.path.endsWith("/addTask"); }));
            }));
        // One report for the whole batch, not one per image.
        QCOMPARE(uploaded, QList<bool> {true});
        QCOMPARE(submitted, QList<bool> {accepted});
        QCOMPARE(m_banners, banners);
        QCOMPARE(addTasksWhenSubmitted, 1);
        const auto bodies = m_server->requests();
        const auto task = std::find_if(bodies.begin(), bodies.end(),
            [](const RecordedCall &c) { return c.path.endsWith("/addTask"); });
        // Must come before task is dereferenced. The copy in bodies keeps the iterator valid.
        QVERIFY(task != bodies.end());
        // The thumbnail addresses were rewritten to their public variant; each role kept its own.
        const QString s = source->remoteURL->toString(), t = target->remoteURL->toString();
        QVERIFY(s.endsWith("/thumbnail") && t.endsWith("/thumbnail") && s != t);
        QCOMPARE(
            task->json().value("source").toString(), QString(s).replace("/thumbnail", "/public"));
        QCOMPARE(
            task->json().value("target").toString(), QString(t).replace("/thumbnail", "/public"));
        // Each upload registered its image: the source as an avatar, the target as a body.
        QStringList types;
        for (const auto &c : bodies) {
            if (c.path.endsWith("/uploadAvatarBody"))
                types << c.json().value("type").toString();
        }
        // The registrations may arrive in either order, so the types are sorted before comparing.
        types.sort();
        QCOMPARE(types, (QStringList {"Avatar", "Body"}));
    }

    void failedUploadInABatchIsReported()
    {
        int uploads = 0;
        // The first upload to arrive succeeds and the second fails, whichever image that is, so
        // the batch is always half done.
        m_server->setHandler([&](const RecordedCall &c) {
            if (c.path == QLatin1String("/api/uploadAvtar"))
                return ++uploads == 1
                    ? FakeAnswer::envelope(uploadAnswer({"https://img.test/ok/public"}))
                    : FakeAnswer::json(j("{'error':'disk full'}"), 500);
            return FakeAnswer::envelope("ok");
        });
        auto a = std::make_shared<AvatarDataModel>(AvatarDataModel {QUrl("file:///a.png"),
            AvatarDataModel::AvatarType::Source, QByteArray("A"), std::nullopt});
        auto b = std::make_shared<AvatarDataModel>(AvatarDataModel {QUrl("file:///b.png"),
            AvatarDataModel::AvatarType::Target, QByteArray("B"), std::nullopt});
        QList<bool> uploaded, submitted;
        wait(NetworkAPIInteractor::shared().submitFaceSwapTask(
            "u1", {a, b}, {}, [&](bool ok) { uploaded << ok; }, [&](bool ok) { submitted << ok; }));
        // One failed image makes the batch fail, and the submit callback isn't called at all, not
        // even with false. The loop below confirms that no task was sent.
        QCOMPARE(uploaded, QList<bool> {false});
        QVERIFY(submitted.isEmpty());
        QTRY_VERIFY(m_banners.contains(QStringLiteral("存在上传失败图片")));
        for (const auto &c : m_server->requests())
            QVERIFY(!c.path.endsWith("/addTask"));
    }

    void batchOfWrongShapeIsRefused()
    {
        // An image that already has a remote address and no local data. It needs no upload, so the
        // upload step succeeds without a request and the refusal comes from the roles alone: two
        // targets and no source.
        auto ready = [](AvatarDataModel::AvatarType role) {
            return std::make_shared<AvatarDataModel>(AvatarDataModel {
                std::nullopt, role, std::nullopt, QUrl("https://img.test/x/public")});
        };
        QList<bool> uploaded, submitted;
        wait(NetworkAPIInteractor::shared().submitFaceSwapTask(
            "u1",
            {ready(AvatarDataModel::AvatarType::Target),
                ready(AvatarDataModel::AvatarType::Target)},
            {}, [&](bool ok) { uploaded << ok; }, [&](bool ok) { submitted << ok; }));
        QCOMPARE(uploaded, QList<bool> {true});
        QCOMPARE(submitted, QList<bool> {false});
        QTRY_VERIFY(m_banners.contains(QStringLiteral("图片存在错误")));
        QCOMPARE(m_server->count(), 0);

        // An empty batch uploads nothing and is refused the same way.
        submitted.clear();
        // The upload callback is left empty here, which the client has to tolerate.
        wait(NetworkAPIInteractor::shared().submitFaceSwapTask(
            "u1", {}, {}, {}, [&](bool ok) { submitted << ok; }));
        QCOMPARE(submitted, QList<bool> {false});
        m_banners.clear();
        QList<bool> started;
        wait(NetworkAPIInteractor::shared().uploadJINImage(
            "c", "u1", {}, [&](bool s) { started << s; }));
        // Without an image the upload never starts, so the callback isn't called, not even with
        // false. The banner is the only sign.
        QVERIFY(started.isEmpty());
        QTRY_COMPARE(m_banners, QStringList {"target is nil"});
        QCOMPARE(m_server->count(), 0);
    }

    void collectionUploadAddsThePublicVariant()
    {
        m_server->setHandler([](const RecordedCall &c) {
            // Offers just a thumbnail, so the public address expected in the collection request
            // must come from rewriting the end of the path.
            if (c.path == QLatin1String("/api/uploadAvtar"))
                return FakeAnswer::envelope(uploadAnswer({"https://img.test/c/thumbnail"}));
            if (c.path == QLatin1String("/api/uploadNewJIN"))
                return FakeAnswer::envelope("已添加");
            return FakeAnswer::envelope("ok");
        });
        auto image = std::make_shared<AvatarDataModel>(AvatarDataModel {QUrl("file:///c.png"),
            AvatarDataModel::AvatarType::Target, QByteArray("C"), std::nullopt});
        QList<bool> started;
        wait(NetworkAPIInteractor::shared().uploadJINImage(
            "猫", "u1", {image}, [&](bool s) { started << s; }));
        QCOMPARE(started, QList<bool> {true});
        QCOMPARE(m_server->last().path, QStringLiteral("/api/uploadNewJIN"));
        QCOMPARE(m_server->last().json(),
            (QJsonObject {{"jin_cat_name", "猫"}, {"imageUrl", "https://img.test/c/public"}}));
        // The text in the answer's data is shown to the user, as in textDataIsShown().
        QTRY_VERIFY(m_banners.contains(QStringLiteral("已添加")));
    }
};

// Creates a QCoreApplication, which provides the event loop that networking and wait() need
// without requiring a display.
QTEST_GUILESS_MAIN(TstProductServer)
#include "tst_product_server.moc"
