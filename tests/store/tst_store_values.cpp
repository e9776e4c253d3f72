/*
 * Checks how the store's values behave in memory: what makes two of them equal, how they turn into
 * keys, addresses and text, and which changes they announce. Table-driven tests take their rows
 * from the slot of the same name ending in _data. The notification tests listen on the bus shared
 * by the whole program and so count whatever is posted while their spy lives. The settings test
 * also works on shared state, which it resets before and after; the others use values of their
 * own.
 */
#include "foundation/deployment.h"
#include "foundation/notification_bus.h"
#include "modelapi/request.h"
#include "modelapi/settings_keys.h"
#include "store/bot.h"
#include "store/bot_type.h"
#include "store/mock_bot.h"
#include "store/model_api_settings.h"
#include "store/string_array_transformer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace quillora;

class TstStoreValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifierEquality_data();
    void identifierEquality();
    void objectAddressParsing_data();
    void objectAddressParsing();
    void botTypeKeys_data();
    void botTypeKeys();
    void botEqualityIsIdAndTime();
    void pairEqualityCoversEveryField();
    void completionTranscript_data();
    void completionTranscript();
    void transformer_data();
    void transformer();
    void requestAssignmentNotifies();
    void requestAssignmentOffTheGuiThreadArrivesLater();
    void samples();
    void mockBotAnnouncesOnlyFieldChanges();
    void modelApiSettings();
};

void TstStoreValues::identifierEquality_data()
{
    QTest::addColumn<WrappedID>("a");
    QTest::addColumn<WrappedID>("b");
    QTest::addColumn<bool>("equal");
    // The base of the object rows below; each unequal one changes a single part of it, so the row
    // shows that this part counts.
    const StoreObjectId object {QStringLiteral("S"), StoreEntity::Bot, 3};
    QTest::newRow("same text") << WrappedID(QStringLiteral("x")) << WrappedID(QStringLiteral("x"))
                               << true;
    // The form of an identifier belongs to its value: the text "1" and the number 1 name different
    // things.
    QTest::newRow("text 1 and integer 1")
        << WrappedID(QStringLiteral("1")) << WrappedID(1) << false;
    QTest::newRow("same object") << WrappedID(object) << WrappedID(object) << true;
    // This is the state after a trip through stored JSON, where an object's id comes back as its
    // address in text.
    QTest::newRow("object and its address as text")
        << WrappedID(object) << WrappedID(object.uri()) << false;
    QTest::newRow("same row, other kind")
        << WrappedID(object)
        << WrappedID(StoreObjectId {QStringLiteral("S"), StoreEntity::Group, 3}) << false;
    QTest::newRow("same row, other store")
        << WrappedID(object) << WrappedID(StoreObjectId {QStringLiteral("T"), StoreEntity::Bot, 3})
        << false;
}

void TstStoreValues::identifierEquality()
{
    QFETCH(WrappedID, a);
    QFETCH(WrappedID, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Hashes are compared for equal ids only, because different ids are allowed to collide.
    if (equal)
        QCOMPARE(qHash(a), qHash(b));
}

void TstStoreValues::objectAddressParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("bot") << QStringLiteral("x-quillora:/"
                                           "/ABC/C_Bot/p12")
                         << true;
    QTest::newRow("phrase") << QStringLiteral("x-quillora:/"
                                              "/ABC/C_UserCommonWord/p1")
                            << true;
    // The address is well formed, but the entity part must be one of the known names.
    QTest::newRow("unknown kind") << QStringLiteral("x-quillora:/"
                                                    "/ABC/C_Other/p1")
                                  << false;
    QTest::newRow("no row") << QStringLiteral("x-quillora:/"
                                              "/ABC/C_Bot/p")
                            << false;
    // Row numbers start at 1, so zero is refused like a missing number.
    QTest::newRow("row zero") << QStringLiteral("x-quillora:/"
                                                "/ABC/C_Bot/p0")
                              << false;
    QTest::newRow("other scheme") << QStringLiteral("x-coredata:/"
                                                    "/ABC/C_Bot/p1")
                                  << false;
    QTest::newRow("plain text") << QStringLiteral("bot1") << false;
}

void TstStoreValues::objectAddressParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto object = StoreObjectId::fromUri(text);
    QCOMPARE(bool(object), valid);
    // An accepted address has to be written back letter for letter, as ids kept as text are
    // compared as text.
    if (object)
        QCOMPARE(object->uri(), text);
}

void TstStoreValues::botTypeKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");
    QTest::newRow("conversaion") << QStringLiteral("conversaion") << int(BotType::Kind::conversaion)
                                 << QStringLiteral("对话");
    QTest::newRow("templet") << QStringLiteral("templet") << int(BotType::Kind::templet)
                             << QStringLiteral("模板");
    QTest::newRow("star") << QStringLiteral("star") << int(BotType::Kind::star)
                          << QStringLiteral("精选");
    // The fixed kinds are matched with their case, so "Star" is not an error but falls through to
    // a group whose id and title are both "Star".
    QTest::newRow("other case is a group")
        << QStringLiteral("Star") << int(BotType::Kind::list) << QStringLiteral("Star");
}

void TstStoreValues::botTypeKeys()
{
    QFETCH(QString, key);
    QFETCH(int, kind);
    QFETCH(QString, description);
    const BotType type = BotType::fromKey(key);
    QCOMPARE(int(type.kind()), kind);
    QCOMPARE(type.key(), key);
    QCOMPARE(type.description(), description);
    // Only the list kind carries a group, so group() is looked into for that kind alone.
    if (type.kind() == BotType::Kind::list) {
        QCOMPARE(type.group()->id, WrappedID(key));
        QCOMPARE(type.group()->title, key);
    }
    // Reading a key twice must give equal values, for groups too, since nothing but the key goes
    // into them.
    QCOMPARE(BotType::fromKey(key), type);
}

void TstStoreValues::botEqualityIsIdAndTime()
{
    Bot a;
    a.id = WrappedID(QStringLiteral("b"));
    a.timestamp = QDateTime::currentDateTimeUtc();
    Bot b = a;
    // Title and prompt are changed on purpose: neither counts for equality or for the hash.
    b.title = QStringLiteral("other");
    b.basePrompt = QStringLiteral("other");
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    // A single millisecond is enough to make the two bots different, so an edited bot is seen as
    // changed only if its time stamp moves as well.
    b.timestamp = a.timestamp.addMSecs(1);
    QVERIFY(!(a == b));
    QCOMPARE(Bot::sample().idString(), QStringLiteral("bot1"));
}

void TstStoreValues::pairEqualityCoversEveryField()
{
    UserChatGPTPair a;
    a.id = WrappedID(1);
    a.timestamp = QDateTime::currentDateTimeUtc();
    UserChatGPTPair b = a;
    // Before each further change b is set back to a, so that every inequality rests on one field.
    b.resSuccess = !a.resSuccess;
    QVERIFY(a != b);
    b = a;
    b.userImages = QStringList {};
    QVERIFY(a != b); // absent is not the same as empty
    b = a;
    // A usage made of defaults is still present and must differ from none at all.
    b.coreUsage = UserChatCoreUsage {};
    QVERIFY(a != b);
    UserChatCoreUsage u1 {WrappedID(1), 1, 2, 3, std::nullopt};
    UserChatCoreUsage u2 = u1;
    // A null QString inside the optional is a value, while u1 holds nothing there.
    u2.modelName = QString();
    QVERIFY(u1 != u2);
    // Unequal values may share a hash in general; here the check makes sure that the presence of
    // the model name goes into it.
    QVERIFY(qHash(u1) != qHash(u2));
}

void TstStoreValues::completionTranscript_data()
{
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QStringList {} << QStringList {} << QString();
    // The end mark is written even when the answer is empty, directly after "ChatGPT: ".
    QTest::newRow("empty answer") << QStringList {QStringLiteral("hi")} << QStringList {QString()}
                                  << QStringLiteral("User: hi\n\n\nChatGPT: <|im_end|>\n");
    // Each exchange ends with its own newline and nothing more is put between two of them, so the
    // second "User:" follows the first end mark's line at once.
    QTest::newRow("two, no separator")
        << QStringList {QStringLiteral("a"), QStringLiteral("b")}
        << QStringList {QStringLiteral("1"), QStringLiteral("2")}
        << QStringLiteral("User: a\n\n\nChatGPT: 1<|im_end|>\nUser: b\n\n\nChatGPT: 2<|im_end|>\n");
}

void TstStoreValues::completionTranscript()
{
    QFETCH(QStringList, users);
    QFETCH(QStringList, answers);
    QFETCH(QString, expected);
    QList<UserChatGPTPair> pairs;
    // Both lists are read with the same index, so every row must give as many answers as users.
    for (qsizetype i = 0; i < users.size(); ++i) {
        UserChatGPTPair p;
        p.user = users[i];
        p.gpt = answers[i];
        pairs << p;
    }
    // The qualified name is needed, because inside this class the plain one finds the test slot
    // and not the function.
    QCOMPARE(quillora::completionTranscript(pairs), expected);
    // The empty row has no first pair to look at. The prefixes checked here belong to single lines
    // and differ from those in the transcript.
    if (!pairs.isEmpty()) {
        QCOMPARE(pairs[0].userLine(), QStringLiteral("我：") + users[0]);
        QCOMPARE(pairs[0].gptLine(), QStringLiteral("AI：") + answers[0]);
    }
}

void TstStoreValues::transformer_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("hasStoredForm");
    // The quotation mark inside the second text would break the stored array if it were not
    // escaped.
    QTest::newRow("two texts") << QVariant(
        QStringList {QStringLiteral("a"), QStringLiteral("b\"c")})
                               << true;
    QTest::newRow("empty list") << QVariant(QStringList {}) << true;
    // QVariant would gladly turn a single text into a list of one, so refusing it takes a check of
    // the type and not just a conversion.
    QTest::newRow("single text") << QVariant(QStringLiteral("a")) << false;
    QTest::newRow("number") << QVariant(5) << false;
    QTest::newRow("nothing") << QVariant() << false;
}

void TstStoreValues::transformer()
{
    QFETCH(QVariant, value);
    QFETCH(bool, hasStoredForm);
    const auto stored = StringArrayTransformer::transformedValue(value);
    QCOMPARE(bool(stored), hasStoredForm);
    if (stored)
        QCOMPARE(StringArrayTransformer::reverseTransformedValue(*stored),
            std::optional(value.toStringList()));
    // Stored forms that are not an array of texts read as nothing.
    for (const char *bad : {"\"a\"", "[1]", "{\"a\":1}", "not json"})
        QVERIFY(!StringArrayTransformer::reverseTransformedValue(QString::fromLatin1(bad)));
    // A variant that has the type of a text but is null, which is another way for a stored value
    // to be missing.
    QVERIFY(
        !StringArrayTransformer::reverseTransformedValue(QVariant(QMetaType::fromType<QString>())));
}

void TstStoreValues::requestAssignmentNotifies()
{
    QSignalSpy spy(&NotificationBus::shared(), &NotificationBus::posted);
    Bot bot;
    // An id in text form does not name a stored object, so assigning the request posts nothing.
    bot.id = WrappedID(QStringLiteral("not stored"));
    bot.setStoredRequestEncodeString(QStringLiteral("{}"));
    QCOMPARE(spy.size(), 0);

    const StoreObjectId object {QStringLiteral("S"), StoreEntity::Bot, 1};
    bot.id = WrappedID(object);
    // Clearing the request of a stored bot is silent too; listeners hear only of a new text.
    bot.setStoredRequestEncodeString(std::nullopt);
    QCOMPARE(spy.size(), 0);
    bot.setStoredRequestEncodeString(QStringLiteral("{\"a\":1}"));
    bot.setStoredRequestEncodeString(QStringLiteral("{\"a\":1}"));
    QCOMPARE(spy.size(), 2); // the same text again posts again
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("DidStoredRequestEncodeStringChanged"));
    // The second signal argument is a map: "id" holds the identifier itself, not its text, and
    // "new" the request just assigned.
    const QVariantMap object0 = spy.at(0).at(1).toMap();
    QCOMPARE(object0.value(QStringLiteral("id")).value<WrappedID>(), WrappedID(object));
    QCOMPARE(object0.value(QStringLiteral("new")).toString(), QStringLiteral("{\"a\":1}"));
}

void TstStoreValues::requestAssignmentOffTheGuiThreadArrivesLater()
{
    QSignalSpy spy(&NotificationBus::shared(), &NotificationBus::posted);
    QThread *thread = QThread::create([] {
        Bot bot;
        bot.id = WrappedID(StoreObjectId {QStringLiteral("S"), StoreEntity::Bot, 2});
        bot.setStoredRequestEncodeString(QStringLiteral("{}"));
    });
    thread->start();
    // Waiting does not run this thread's event loop, so a post handed over to it is still pending
    // afterwards; it also makes deleting the thread object possible, as the thread has ended.
    QVERIFY(thread->wait(5000));
    delete thread;
    QCOMPARE(spy.size(), 0); // not on the writing thread
    // Runs the event loop until the pending post is delivered.
    QTRY_COMPARE(spy.size(), 1);
}

void TstStoreValues::samples()
{
    const QDateTime first = UserCommonWord::sample().timestamp;
    // Lets the clock move on, so a sample that took the current time on every call would show a
    // different stamp.
    QTest::qWait(2);
    QCOMPARE(UserCommonWord::sample().timestamp, first);
    QCOMPARE(UserCommonWord::sample().displayName, QStringLiteral("参考答案"));
    const Bot &sample = Bot::sample();
    QCOMPARE(sample.title, std::optional<QString>(QStringLiteral("chatgpt 测试1")));
    QCOMPARE(sample.commonWords->size(), 1);
    const QJsonObject request
        = QJsonDocument::fromJson(sample.storedRequestEncodeString()->toUtf8()).object();
    QCOMPARE(request.value(QLatin1String("path")).toString(), QStringLiteral("/v1/completions"));
    // The body is JSON packed as Base64 inside the request's JSON, so it takes a decoding of its
    // own before the model can be read.
    const QJsonObject body = QJsonDocument::fromJson(
        QByteArray::fromBase64(request.value(QLatin1String("bodyData")).toString().toLatin1()))
                                 .object();
    QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("text-davinci-003"));
    QCOMPARE(body.value(QLatin1String("max_tokens")).toInt(), 1024);
}

void TstStoreValues::mockBotAnnouncesOnlyFieldChanges()
{
    Bot bot = Bot::sample();
    MockBot a(bot);
    MockBot b(bot);
    b.modify([](Bot &held) { held.title = QStringLiteral("other"); });
    QVERIFY(a == b); // same id and time stamp
    QSignalSpy spy(&a, &MockBot::objectWillChange);
    // Setting an equal value is silent. The comparison must go beyond the equality of bots, as the
    // change of title further down leaves id and time alone and yet is announced.
    a.setWrappedValue(bot);
    QCOMPARE(spy.size(), 0);
    QString seenTitle;
    // Reads the title while the signal is being handled, which shows whether the bot still has its
    // old contents at that moment.
    connect(&a, &MockBot::objectWillChange, this, [&] { seenTitle = *a.wrappedValue().title; });
    a.modify([](Bot &held) { held.title = QStringLiteral("new"); });
    QCOMPARE(spy.size(), 1);
    QCOMPARE(seenTitle, *bot.title); // announced before the change
    QCOMPARE(a.convertToValueType().title, std::optional<QString>(QStringLiteral("new")));
}

void TstStoreValues::modelApiSettings()
{
    // Nothing stored: relay mode only where the deployment names a relay host (this one names
    // none), no custom host; an empty host reads back as empty.
    QCOMPARE(useAzureAPIKey().name(), QStringLiteral("use_azure_api"));
    // Both settings are cleared first, because values left from elsewhere would hide the defaults.
    useAzureAPIKey().reset();
    customHostKey().reset();
    QVERIFY(!useAzureAPI());
    // The rule is tried on deployments made here, so these two checks do not depend on the one the
    // program is built for.
    Deployment withRelay;
    withRelay.apiRelayHost = QStringLiteral("relay.example.test");
    QVERIFY(modelapi_settings::relayModeByDefault(withRelay));
    QVERIFY(!modelapi_settings::relayModeByDefault(Deployment {}));
    useAzureAPIKey().setValue(true);
    QVERIFY(useAzureAPI());
    // Setting relay mode must leave the host untouched; after the reset it is absent, and the
    // empty text set next is a value in its own right.
    QCOMPARE(customHostKey().value(), std::optional<QString>());
    customHostKey().setValue(QString());
    QCOMPARE(customHostKey().value(), std::optional<QString>(QString()));
    useAzureAPIKey().setValue(false);
    QVERIFY(!useAzureAPI());
    // One declaration: what the store writes is what the model API reads.
    QCOMPARE(&useAzureAPIKey(), &modelapi_settings::relayModeKey());
    QCOMPARE(&customHostKey(), &modelapi_settings::customHostKey());
    QVERIFY(!modelapi_settings::relayMode());
    // Written through the store's name for the key and read through the model API's.
    customHostKey().setValue(QStringLiteral("relay.example.test"));
    QCOMPARE(modelapi_settings::customHost(),
        std::optional<QString>(QStringLiteral("relay.example.test")));
    // Leaves no values behind for whatever runs next with the same settings.
    useAzureAPIKey().reset();
    customHostKey().reset();
}

QTEST_GUILESS_MAIN(TstStoreValues)
#include "tst_store_values.moc"
