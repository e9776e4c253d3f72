/*
 * Drives BotFileOpener with file and web addresses and checks its yes-or-no answer, the call of
 * the import callback and the report of a failure. The answer comes back at once while the import
 * runs later from the event loop, so the tests let the loop run before they look at the outcome.
 * Two lambdas play the application: one takes the bytes and returns nullopt for stored or a text
 * for refused, the other collects messages meant for the user. The test functions share one
 * temporary folder, which is why they write under different file names.
 */
#include "foundation/bot_file_opener.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

class TstBotFileOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnlyUserBotFiles_data();
    void opensOnlyUserBotFiles();
    void answersBeforeImporting();
    void importedOnlyWhenStored_data();
    void importedOnlyWhenStored();

private:
    QTemporaryDir m_dir;
};

void TstBotFileOpener::opensOnlyUserBotFiles_data()
{
    QTest::addColumn<QString>("name"); // file written into the temp folder; empty: none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("url"); // used instead of the file when set
    QTest::addColumn<bool>("answer"); // true: left to normal handling
    QTest::addColumn<bool>("imported");
    QTest::addColumn<bool>("reported");

    const QByteArray bot = R"({"title":"翻译","apiType":"chatgpt","contextNum":3})";
    QTest::newRow("valid bot file")
        << "translator.gpt" << bot << QString() << false << true << false;
    QTest::newRow("other extension is not ours")
        << "translator.json" << bot << QString() << true << false << false;
    // The extension is matched with its case, so the same bytes under .GPT are left to normal
    // handling and no failure is reported.
    QTest::newRow("extension in upper case is not ours")
        << "translator.GPT" << bot << QString() << true << false << false;
    QTest::newRow("no extension") << "gpt" << bot << QString() << true << false << false;
    QTest::newRow("invalid JSON") << "broken.gpt" << QByteArray(R"({"title":)") << QString()
                                  << false << false << true;
    QTest::newRow("JSON that is not an object")
        << "list.gpt" << QByteArray("[1,2]") << QString() << false << false << true;
    QTest::newRow("empty file") << "empty.gpt" << QByteArray() << QString() << false << false
                                << true;
    // The content stays empty here because the test body recognises this row by its tag and sizes
    // the file itself. With the tag renamed, the row would still pass as an empty file and no
    // longer check the size limit.
    QTest::newRow("too large") << "huge.gpt" << QByteArray() << QString() << false << false << true;
    QTest::newRow("missing file") << QString() << QByteArray()
                                  << QStringLiteral("file:///nonexistent/x.gpt") << false << false
                                  << true;
    // The trailing slash is a signal to the test body: it is cut off and a directory called
    // folder.gpt is made instead of a file.
    QTest::newRow("folder named like a bot file")
        << "folder.gpt/" << QByteArray() << QString() << false << false << true;
    QTest::newRow("web address is not fetched")
        << QString() << QByteArray() << QStringLiteral("https://example.test/bots/free.gpt")
        << false << false << true;
    // The address as a whole ends in "?x=1", yet its path ends in .gpt. It is claimed and reported
    // like the plain web address, so the query does not take part in the match.
    QTest::newRow("web address with a query")
        << QString() << QByteArray() << QStringLiteral("http://127.0.0.1:9/a.gpt?x=1") << false
        << false << true;
    QTest::newRow("other web address is not ours")
        << QString() << QByteArray() << QStringLiteral("https://example.test/page.html") << true
        << false << false;
}

void TstBotFileOpener::opensOnlyUserBotFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, url);
    QFETCH(bool, answer);
    QFETCH(bool, imported);
    QFETCH(bool, reported);

    // Rows without a file name keep this address; for the others it is replaced below by the
    // address of the file just written.
    QUrl target(url);
    if (!name.isEmpty()) {
        const bool folder = name.endsWith(QLatin1Char('/'));
        const QString path = m_dir.filePath(folder ? name.chopped(1) : name);
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // The file lives in this inner block so that it is closed and flushed before the
            // opener gets to read it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (QByteArray(QTest::currentDataTag()) == "too large") {
                // One byte over the limit is the smallest size that must be refused.
                QVERIFY(f.resize(BotFileOpener::kMaxBytes + 1));
            } else {
                f.write(content);
            }
        }
        target = QUrl::fromLocalFile(path);
    }

    // The import callback stands for the bots module: it gets the bytes of the file.
    QList<QByteArray> received;
    QStringList messages;
    // Both callbacks hold references to the lists above. These are declared before the opener, so
    // they outlive it.
    BotFileOpener opener(
        [&](const QByteArray &json, const QUrl &) -> std::optional<QString> {
            received << json;
            return std::nullopt;
        },
        [&](const QString &message) { messages << message; });
    // The expected warning has to be announced before the call. QTest also fails the row if the
    // warning does not come, so this checks the log as well.
    if (reported)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("bot file not imported")));
    QCOMPARE(opener.handleOpenURL(target), answer);
    // A fixed wait instead of waiting for a signal, because some rows expect that nothing happens
    // at all.
    QTest::qWait(20);

    QCOMPARE(received.size(), imported ? 1 : 0);
    // The size check above returns from the function on a mismatch, so first() is not reached with
    // an empty list.
    if (imported)
        QCOMPARE(received.first(), content);
    QCOMPARE(messages.size(), reported ? 1 : 0);
    if (reported)
        QVERIFY(!messages.first().isEmpty());
}

void TstBotFileOpener::answersBeforeImporting()
{
    const QString path = m_dir.filePath(QStringLiteral("early.gpt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"title":"x"})");
    f.close();

    int imports = 0;
    BotFileOpener opener([&](const QByteArray &, const QUrl &) -> std::optional<QString> {
        ++imports;
        return std::nullopt;
    });
    // The spy must exist before the address is handed over, or the signal could be missed.
    QSignalSpy done(&opener, &BotFileOpener::imported);
    QVERIFY(!opener.handleOpenURL(QUrl::fromLocalFile(path)));
    QCOMPARE(imports, 0); // the caller has its answer before anything is stored
    QVERIFY(done.wait(1000));
    QCOMPARE(imports, 1);
}

void TstBotFileOpener::importedOnlyWhenStored_data()
{
    // Two kinds of emptiness matter here: nullopt means the import stored the bot, while a present
    // but empty text is still a refusal.
    QTest::addColumn<std::optional<QString>>("refusal"); // what the import gives back
    QTest::addColumn<QString>("reported"); // empty: imported
    QTest::newRow("stored") << std::optional<QString>() << QString();
    QTest::newRow("refused with its reason")
        << std::optional(QStringLiteral("缺少机器人的标题")) << QStringLiteral("缺少机器人的标题");
    // With no reason to pass on, the opener puts its own general message in place of the empty
    // text.
    QTest::newRow("refused without a reason")
        << std::optional(QString()) << QStringLiteral("无法导入机器人文件");
}

void TstBotFileOpener::importedOnlyWhenStored()
{
    QFETCH(std::optional<QString>, refusal);
    QFETCH(QString, reported);
    const QString path = m_dir.filePath(QStringLiteral("stored.gpt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"title":"x"})");
    f.close();

    QStringList messages;
    BotFileOpener opener([&](const QByteArray &, const QUrl &) { return refusal; },
        [&](const QString &message) { messages << message; });
    QSignalSpy imported(&opener, &BotFileOpener::imported);
    QSignalSpy failed(&opener, &BotFileOpener::failed);
    // The parentheses are escaped because the pattern is a regular expression and they belong to
    // the message.
    if (!reported.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("bot file not imported \\(import refused\\)")));
    QVERIFY(!opener.handleOpenURL(QUrl::fromLocalFile(path)));
    // Waits until one of the two signals has come. The sum tells that the attempt has ended, and
    // the next line tells which way it went.
    QTRY_COMPARE(imported.size() + failed.size(), 1);
    QCOMPARE(imported.size(), reported.isEmpty() ? 1 : 0);
    QCOMPARE(messages, reported.isEmpty() ? QStringList() : QStringList {reported});
    if (!reported.isEmpty())
        QCOMPARE(failed.first().at(1).toString(), reported);
}

QTEST_GUILESS_MAIN(TstBotFileOpener)
#include "tst_bot_file_opener.moc"
