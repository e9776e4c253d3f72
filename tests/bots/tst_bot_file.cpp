/*
 * Drives the export and import of bot files with Qt Test, on real folders and in-memory stores. A
 * sample bot goes to disk through exportBot, comes back through importBotFile into a
 * CoreDataStack, and is compared field by field with what was sent. Other cases hand raw bytes or
 * edited JSON to importBot, readBotFile and GPTFile, to pin down what is refused, what is dropped
 * and what is replaced by a default. A function ending in _data fills the table of rows for the
 * test of the same name, and init clears the shared context setting before each row.
 */
#include "bots/bot_file.h"
#include "bots/bot_request.h"
#include "bots/default_requests.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

namespace {

// Fills the parts a round trip could lose with values that stand out: favorited is true, the
// context number is 6, and there is one common word and one exchange. The word and the exchange
// get new UUIDs on each call, so two bots made from the same title still differ in their JSON.
Bot sampleBot(const QString &title)
{
    Bot bot = createBot(BotAPIType::chatgpt, title,
        QList<ChatMessage> {ChatMessage(ChatMessage::Role::system, "P")});
    bot.favorited = true;
    bot.contextNum = 6;
    UserCommonWord word;
    word.id = WrappedID::makeUuid();
    word.displayName = QStringLiteral("继续");
    word.content = QStringLiteral("请继续");
    word.timestamp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    bot.commonWords = QList {word};
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = QStringLiteral("你好");
    pair.gpt = QStringLiteral("你好！");
    // One web address, one local file and one data image. The round trip expects the middle one to
    // vanish and the other two to keep their order.
    pair.userImages = QStringList {
        "https://img.example/a.png", "file:///etc/passwd", "data:image/png;base64,AA=="};
    pair.timestamp = QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC);
    pair.resSuccess = true;
    bot.conversationPairs = QList {pair};
    return bot;
}

// Hidden files count too, so a dot-prefixed leftover from writing would make the size checks of
// the callers fail.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TstBotFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Settings outlive a test function, so the value 5 set in createBotDefaults would otherwise
    // reach the tests after it.
    void init() { keys::defaultContextNum().reset(); }

    void createBotDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withMessages");
        QTest::addColumn<bool>("hasRequest");
        QTest::addColumn<QString>("basePromptStart");
        // The raw string is the text [{"content": a chat bot's base prompt is a JSON array of
        // message objects, while a completion bot's prompt is plain text.
        QTest::newRow("chat with messages")
            << int(BotAPIType::chatgpt) << true << true << R"([{"content")";
        QTest::newRow("chat without")
            << int(BotAPIType::chatgpt) << false << true << R"([{"content")";
        QTest::newRow("completion without")
            << int(BotAPIType::completions) << false << true << "You are chat gpt";
        QTest::newRow("images") << int(BotAPIType::images) << false << false << "";
    }
    // Checks what createBot fills in by itself. The type travels through the table as int and is
    // cast back, so the enum needs no metatype of its own.
    void createBotDefaults()
    {
        QFETCH(int, type);
        QFETCH(bool, withMessages);
        QFETCH(bool, hasRequest);
        QFETCH(QString, basePromptStart);
        // Must come before createBot, which takes the new bot's context number from this setting.
        keys::defaultContextNum().setValue(5);
        // With nullopt createBot chooses the messages, and the prompt is then known only by its
        // start. With given messages the whole prompt can be compared.
        const auto messages = withMessages
            ? std::optional(QList {ChatMessage(ChatMessage::Role::system, "PERSONA")})
            : std::nullopt;
        const Bot bot = createBot(BotAPIType(type), QStringLiteral("t"), messages);
        QCOMPARE(bot.apiType, BotAPIType(type));
        QCOMPARE(bot.storedRequestEncodeString().has_value(), hasRequest);
        if (!basePromptStart.isEmpty())
            QVERIFY(bot.basePrompt.startsWith(basePromptStart));
        if (withMessages)
            QCOMPARE(bot.basePrompt, messagesJsonText(*messages));
        if (basePromptStart.isEmpty())
            QVERIFY(bot.basePrompt.isEmpty());
        QCOMPARE(bot.contextNum, std::optional<qint64>(5));
        QCOMPARE(bot.accompanyWithContext, std::optional(true));
        QCOMPARE(bot.favorited, false);
        QVERIFY(bot.commonWords && bot.commonWords->isEmpty());
        QVERIFY(!bot.extra);
        QCOMPARE(bot.id.kind(), WrappedID::Kind::String);
        // The id is text holding the creation time in seconds, and the timestamp must be the same
        // moment in milliseconds: an id of 1700000000.5 belongs to 1700000000500.
        QCOMPARE(qint64(bot.id.string()->toDouble() * 1000), bot.timestamp.toMSecsSinceEpoch());
    }

    // Separators turn into underscores, leading dots and control characters go, and a title with
    // nothing usable left becomes 未命名. So "../x" loses its dots, its slash is replaced, and "_x"
    // remains.
    void safeNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "雅思考官"
                               << "雅思考官";
        QTest::newRow("parent path") << "../x"
                                     << "_x";
        QTest::newRow("separator") << "a/b"
                                   << "a_b";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        QTest::newRow("empty") << ""
                               << "未命名";
        QTest::newRow("dot") << "."
                             << "未命名";
        QTest::newRow("dot dot") << ".."
                                 << "未命名";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc\u0001") << "abc";
        QTest::newRow("only spaces") << "   "
                                     << "未命名";
        QTest::newRow("very long") << QString(300, u'a') << QString(kMaxFileTitleLength, u'a');
        // The limit in bytes is reached before the one in characters here: 长 takes three bytes in
        // UTF-8, so 66 of them make 198 bytes and one more would make 201.
        QTest::newRow("very long in bytes") << QString(300, u'长') << QString(66, u'长');
    }
    void safeNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(botFileBaseName(title), expected);
        // A bot with no title at all gets the same name as one whose title has nothing usable.
        // This does not depend on the row.
        QCOMPARE(botFileBaseName(std::nullopt), QStringLiteral("未命名"));
    }

    // Hostile titles land inside the folder, and each file reads back into the store.
    void exportImportRoundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("ordinary") << "翻译助手";
        QTest::newRow("parent path") << "../x";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("empty") << "";
        // Far longer than a file name may be. Only the name is shortened: the title inside the
        // file must come back whole, as the comparison with bot.title shows.
        QTest::newRow("very long") << QString(1000, u'a');
    }
    void exportImportRoundTrip()
    {
        QFETCH(QString, title);
        QTemporaryDir root;
        // The target is a subfolder, so that a title climbing out with "../" would leave its file
        // in root, where the test looks for strays.
        const QString documents = root.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(documents));
        const Bot bot = sampleBot(title);

        const BotExport exported = exportBot(bot, documents);
        QVERIFY2(exported.ok(), qPrintable(exported.error));
        // A temporary folder can lie behind a symbolic link, so the expected side is resolved to
        // its canonical path before the two are compared.
        QCOMPARE(
            QFileInfo(*exported.filePath).absolutePath(), QFileInfo(documents).canonicalFilePath());
        QCOMPARE(filesIn(documents).size(), 1);
        QCOMPARE(QDir(root.path()).entryList(QDir::Files).size(), 0);
        QVERIFY(exported.filePath->endsWith(QStringLiteral(".gpt")));

        CoreDataStack store(QStringLiteral(":memory:"));
        const BotImport imported
            = importBotFile(*exported.filePath, BotType::conversaion(), &store);
        QVERIFY2(imported.ok(), qPrintable(imported.message));
        // Reads the bot again from the store instead of using the returned one, so the checks
        // below see what was saved. The object id shows that it now has a place in the store.
        const Bot stored = *store.bot(imported.bot->id);
        QVERIFY(stored.id.objectID());
        QCOMPARE(stored.title, bot.title);
        QCOMPARE(stored.apiType, bot.apiType);
        QCOMPARE(stored.favorited, true);
        QCOMPARE(stored.basePrompt, bot.basePrompt);
        QCOMPARE(stored.storedRequestEncodeString(), bot.storedRequestEncodeString());
        QCOMPARE(stored.contextNum, std::optional<qint64>(6));
        QCOMPARE(stored.accompanyWithContext, std::optional(true));
        // The size is checked before first(), which must not be called on an empty list. A failed
        // QCOMPARE leaves the test function, so the next line is not reached then.
        QCOMPARE(stored.commonWords->size(), 1);
        QCOMPARE(stored.commonWords->first().content, QStringLiteral("请继续"));
        QCOMPARE(stored.conversationPairs->size(), 1);
        QCOMPARE(stored.conversationPairs->first().user, QStringLiteral("你好"));
        // Only web and data addresses of images come in.
        QCOMPARE(*stored.conversationPairs->first().userImages,
            (QStringList {"https://img.example/a.png", "data:image/png;base64,AA=="}));
        // Leaves one second of slack, so the stored time may lie a little before the bot's own but
        // not further back.
        QVERIFY(stored.timestamp > bot.timestamp.addSecs(-1));
    }

    // One name can end in three ways: equal contents reuse the file, different contents get a
    // numbered name, and Replace overwrites the file.
    void existingFilesAreNeverReplacedSilently()
    {
        QTemporaryDir documents;
        Bot first = sampleBot(QStringLiteral("同名"));
        Bot second = sampleBot(QStringLiteral("同名"));
        second.basePrompt = QStringLiteral("different");
        const BotExport a = exportBot(first, documents.path());
        const BotExport again = exportBot(first, documents.path());
        QCOMPARE(again.filePath, a.filePath); // same contents: the same file
        const BotExport b = exportBot(second, documents.path());
        QVERIFY(b.ok());
        QVERIFY(b.filePath != a.filePath);
        // 同名.gpt is taken, so the next name carries the number 2, after a space and before the
        // suffix.
        QVERIFY(b.filePath->endsWith(QStringLiteral("同名 2.gpt")));
        QCOMPARE(filesIn(documents.path()).size(), 2);
        // Comparing all bytes proves that the second export left the first file as it was.
        QFile original(*a.filePath);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), first.toJsonBytes());

        // The contents of second already lie in the numbered file, but Replace still goes to the
        // plain name and does not settle for that copy.
        const BotExport replaced = exportBot(second, documents.path(), ExistingBotFile::Replace);
        QCOMPARE(replaced.filePath, a.filePath);
        // Opens the path anew, since the handle in original was opened before the replacement and
        // has already been read to its end.
        QFile now(*a.filePath);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), second.toJsonBytes());
    }

    // Without a folder argument the file goes to documentsFolder() and not to a temporary folder,
    // so the test removes it at the end.
    void exportDefaultsToDocuments()
    {
        const BotExport exported = exportBot(sampleBot(QStringLiteral("默认位置")));
        QVERIFY2(exported.ok(), qPrintable(exported.error));
        QCOMPARE(QFileInfo(*exported.filePath).absolutePath(),
            QFileInfo(documentsFolder()).canonicalFilePath());
        QFile::remove(*exported.filePath);
    }

    void absentFieldsAreLeftOut()
    {
        // Title, context number and the other optional fields stay unset and must leave no key
        // behind. apiType and favorited are written although they are not set here, because they
        // have a value in any bot.
        Bot bot;
        bot.id = WrappedID(QStringLiteral("1.0"));
        bot.basePrompt = QStringLiteral("b");
        // The file counts seconds from the start of 2001 in UTC. That moment is 978307200 in Unix
        // time, so it must be written as 0.
        bot.timestamp = QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC);
        const QJsonObject o = QJsonDocument::fromJson(GPTFile {bot}.write()).object();
        // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical
        // order.
        QCOMPARE(o.keys(), (QStringList {"apiType", "basePrompt", "favorited", "id", "timestamp"}));
        QCOMPARE(o.value("timestamp").toDouble(), 0.0);
        // A GPTFile that holds no bot is written as the JSON literal null.
        QCOMPARE(GPTFile {}.write(), QByteArray("null"));
    }

    void refusedDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("hello") << "不是有效的机器人文件";
        QTest::newRow("array") << QByteArray("[]") << "不是有效的机器人文件";
        QTest::newRow("empty object") << QByteArray("{}") << "机器人文件缺少必要的内容";
        QTest::newRow("no base prompt")
            << QByteArray(R"({"apiType":"chatgpt","title":"x"})") << "机器人文件缺少必要的内容";
        // The basePrompt key is present, so the unknown type alone causes the refusal, and with a
        // different message than a missing field.
        QTest::newRow("unknown type")
            << QByteArray(R"({"apiType":"shell","basePrompt":""})") << "不是有效的机器人文件";
        // One byte over the limit. Spaces alone are no JSON either, so getting the size message
        // shows that the length is checked before parsing.
        QTest::newRow("too large")
            << QByteArray(kMaxBotFileBytes + 1, ' ') << "机器人文件太大，无法导入";
    }
    // Besides the message, each row checks that a refused import leaves no bot in the store.
    void refusedDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        CoreDataStack store(QStringLiteral(":memory:"));
        const BotImport result = importBot(bytes, BotType::conversaion(), &store);
        QVERIFY(!result.ok());
        QCOMPARE(result.message, message);
        QCOMPARE(store.fetchBots(*store.botFetchRequest(BotType::conversaion()))->size(), 0);
    }

    // Where requests go is the settings' choice: an imported request keeps only its body.
    void importedRequestKeepsOnlyItsBody()
    {
        Bot bot = sampleBot(QStringLiteral("t"));
        // The request is JSON text inside the bot's JSON, and its bodyData is JSON text once more.
        // Both levels are unpacked, changed, and packed again from the inside out.
        QJsonObject stored
            = QJsonDocument::fromJson(bot.storedRequestEncodeString()->toUtf8()).object();
        stored.insert("scheme", "http");
        stored.insert("host", "attacker.example");
        stored.insert("path", "/collect");
        QJsonObject body
            = QJsonDocument::fromJson(stored.value("bodyData").toString().toUtf8()).object();
        // One message with a text part and an image part that points to a local file. The import
        // should keep the first and drop the second.
        body.insert("messages",
            QJsonArray {QJsonObject {{"role", "user"},
                {"content",
                    QJsonArray {QJsonObject {{"type", "text"}, {"text", "hi"}},
                        QJsonObject {{"type", "image_url"},
                            {"image_url",
                                QJsonObject {{"url", "file:///home/me/secret.png"}}}}}}}});
        stored.insert(
            "bodyData", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        bot.setStoredRequestEncodeString(
            QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        QJsonObject file = bot.toJson();
        // The file brings an id of its own. readBotFile must not take it over, or the import could
        // share an id with another bot.
        file.insert("id", QJsonObject {{"string", "same-as-another"}});

        QString message;
        const auto read = readBotFile(QJsonDocument(file).toJson(), &message);
        QVERIFY2(read, qPrintable(message));
        QVERIFY(read->id != WrappedID(QStringLiteral("same-as-another")));
        const auto request = decodeStoredRequest(*read->storedRequestEncodeString());
        // The host is only checked for not being the one from the file, while path and scheme have
        // fixed expected values.
        QVERIFY(request->host != QStringLiteral("attacker.example"));
        QCOMPARE(request->path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(request->scheme, QStringLiteral("https"));
        const auto messages = *storedChatMessages(*read);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().content->size(), 1);
    }

    // A file whose request is missing or unusable gets its type's default request.
    void importedBotWithoutRequestGetsTheDefault_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonValue>("storedRequest");
        QTest::addColumn<bool>("hasRequest");
        // Undefined tells the test to leave the key out, which is a different case from Null,
        // where the key is present and holds null.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("chat, none stored") << int(BotAPIType::chatgpt) << none << true;
        QTest::newRow("chat, null")
            << int(BotAPIType::chatgpt) << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("chat, not a request")
            << int(BotAPIType::chatgpt) << QJsonValue(QStringLiteral("{]")) << true;
        QTest::newRow("completions, none stored") << int(BotAPIType::completions) << none << true;
        QTest::newRow("images: no request of its own") << int(BotAPIType::images) << none << false;
    }

    void importedBotWithoutRequestGetsTheDefault()
    {
        QFETCH(int, type);
        QFETCH(QJsonValue, storedRequest);
        QFETCH(bool, hasRequest);
        const auto apiType = BotAPIType(type);
        // Starts from a complete, valid file, so the request is the only thing that varies between
        // rows. The key is removed first and put back only if the row has a value for it.
        QJsonObject file = createBot(apiType, QStringLiteral("导入"), std::nullopt).toJson();
        file.remove(QStringLiteral("storedRequestEncodeString"));
        if (!storedRequest.isUndefined())
            file.insert(QStringLiteral("storedRequestEncodeString"), storedRequest);
        QString message;
        const auto read = readBotFile(QJsonDocument(file).toJson(), &message);
        QVERIFY2(read, qPrintable(message));
        // For images both sides are without a value and still compare equal, so the next check
        // makes sure that this happens only where the row expects it.
        QCOMPARE(read->storedRequestEncodeString(), defaultStoredRequest(apiType));
        QCOMPARE(read->storedRequestEncodeString().has_value(), hasRequest);
        if (hasRequest)
            QVERIFY(decodeStoredRequest(*read->storedRequestEncodeString()));
    }

    void imageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://a.example/x.png" << true;
        QTest::newRow("http") << "http://a.example/x.png" << true;
        QTest::newRow("data image") << "data:image/png;base64,AA==" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("app scheme") << "quillora://login?token=1" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("data html") << "data:text/html,<script>" << false;
        QTest::newRow("relative") << "/tmp/x.png" << false;
    }
    void imageAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedImageAddress(address), allowed);
    }

    void documentReads()
    {
        const Bot bot = sampleBot(QStringLiteral("doc"));
        const GPTFile read = GPTFile::read(bot.toJsonBytes());
        QVERIFY(read.bot);
        QCOMPARE(read.bot->title, bot.title);
        // GPTFile::read reports bad input by throwing, while fromJsonString gives back an object
        // without a bot. Callers have to handle the two differently.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, GPTFile::read(QByteArray()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, GPTFile::read(QByteArray(R"({"title":"x"})")));
        // No base prompt is needed here, although importBot refuses a file that lacks one.
        QVERIFY(GPTFile::fromJsonString(QStringLiteral(R"({"apiType":"completions","title":"x"})"))
                    .bot);
        QVERIFY(!GPTFile::fromJsonString(QStringLiteral("nope")).bot);
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstBotFile)
#include "tst_bot_file.moc"
