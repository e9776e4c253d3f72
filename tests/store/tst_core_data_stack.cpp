/*
 * Exercises the store through its public calls and, where the result on disk matters, through a
 * second SQLite connection to the same file. Each test, and each data row of a test, gets a new
 * store in a temporary directory, so no row sees what another wrote. The usual path is to insert a
 * bot, hang exchanges or phrases on the id it came back with, then read it again and compare.
 * Further tests bound the memory that long texts may cost, force failures with triggers, and check
 * when changes commit and when they are signalled.
 */
#include "store/core_data_stack.h"
#include "store/long_column_text.h"
#include "store/store_schema.h"
#include "store_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <malloc.h>
#include <sqlite3.h>

using namespace quillora;
using namespace quillora::test;

// Makes Bot usable as a test data column, which QTest stores and fetches by its metatype. The
// macro specialises a Qt template, so it has to stand outside every namespace and name the type in
// full.
Q_DECLARE_METATYPE(quillora::Bot)

namespace {

// The length from which a value is written in pieces. The rows below use it as a count of UTF-8
// bytes, so a text with fewer characters than this can still be over it.
constexpr qint64 kLongFrom = LongColumnText::kPiecewiseFrom;

// What the allocator has handed out and not been given back.
qint64 heapInUse()
{
    // The two counters are added because glibc keeps them apart: uordblks covers blocks taken from
    // its arenas, hblkhd the blocks mapped on their own. Large buffers usually go the second way,
    // so without hblkhd a text held by mistake could go unnoticed.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot ending in _data only fills
// the table for the slot of the same name, and it runs before init(), so it cannot use m_stack or
// m_dir.
class TstCoreDataStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void insertBotKeepsHistoryAndPhraseTimes();
    void insertBotFillsContextDefaults();
    void insertedBotIsTheBotReadBack_data();
    void insertedBotIsTheBotReadBack();
    void insertChatPairStampsNowAndKeepsUsage();
    void writtenTextsAreNotHeldAfterTheWrite();
    void readTextsAreHeldByTheRecordAlone();
    void longValuesAreNotCopiedOnTheWrite();
    void cachedPagesAreGivenBackAndReadAgain();
    void longTextsStayTextsAndEmptyStaysApartFromNull_data();
    void longTextsStayTextsAndEmptyStaysApartFromNull();
    void longValuesRoundTripAsUtf8_data();
    void longValuesRoundTripAsUtf8();
    void insertIntoMissingBotIsReported_data();
    void insertIntoMissingBotIsReported();
    void updateBotWritesFieldsAndMovesToTop();
    void importedBotIsStillUpdatable_data();
    void importedBotIsStillUpdatable();
    void pairKeepsItsOwnIdentifierForDelete();
    void deletesPerEntity();
    void deleteWithoutRecordOrTwice();
    void updateCommonWordsInOneTransaction();
    void deleteCommonWordsAllOrNothing();
    void forcedSaveFailureIsSurfaced_data();
    void forcedSaveFailureIsSurfaced();
    void changeSignalAfterCommit();
    void joinedWritesCommitTogether_data();
    void joinedWritesCommitTogether();
    void callsOffTheStoreThreadAreRefused();

private:
    // The store and the second connections opened by the tests must name the same file, so all of
    // them take it from here. The path is valid only between init() and cleanup().
    QString path() const { return m_dir->filePath(QStringLiteral("App.sqlite")); }
    // Declared before m_stack, so that it is destroyed after it: the directory must outlive the
    // store whose file lies in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here and not by a QObject parent. Some tests reset it early to close the file, after
    // which cleanup() finds it null and has nothing left to close.
    std::unique_ptr<CoreDataStack> m_stack;
};

void TstCoreDataStack::init()
{
    // The directory comes first because path() reads it for the store's constructor.
    m_dir = std::make_unique<QTemporaryDir>();
    m_stack = std::make_unique<CoreDataStack>(path());
}

void TstCoreDataStack::cleanup()
{
    // Closes the store before its directory goes. The other order would remove the file under an
    // open connection.
    m_stack.reset();
    m_dir.reset();
}

void TstCoreDataStack::insertBotKeepsHistoryAndPhraseTimes()
{
    Bot bot = makeBot(QStringLiteral("翻译"));
    bot.apiType = BotAPIType::completions;
    bot.setStoredRequestEncodeString(QStringLiteral(R"({"method":"POST"})"));
    bot.extra = BotExtra {QStringLiteral("你好")};
    // Stored out of order: the record comes back oldest first.
    UserChatGPTPair late = makePair(QStringLiteral("third"), at(12, 3));
    // Three states of an image list are told apart here: two entries, present but empty
    // (gptImages), and absent (the other two pairs). The reads below expect each back as it was
    // and not folded into one.
    late.userImages = QStringList {
        QStringLiteral("https://a/1.png"), QStringLiteral("data:image/png;base64,AA==")};
    late.gptImages = QStringList {};
    late.coreUsage = UserChatCoreUsage {WrappedID::makeUuid(), 10, 20, 30, QStringLiteral("gpt-4")};
    bot.conversationPairs = QList {late, makePair(QStringLiteral("first"), at(12, 1)),
        makePair(QStringLiteral("second"), at(12, 2))};
    // Given as b (9, 2) before a (9, 1), so that a comes back first only if phrases are ordered by
    // their time and not by insertion.
    bot.commonWords
        = QList {makeWord(QStringLiteral("b"), at(9, 2)), makeWord(QStringLiteral("a"), at(9, 1))};

    auto stored = m_stack->insertBot(bot, BotType::conversaion());
    QVERIFY2(stored.ok(), qPrintable(stored.ok() ? QString() : stored.error().message));
    QVERIFY(stored->id.objectID());
    QCOMPARE(stored->title, bot.title);
    QCOMPARE(stored->apiType, BotAPIType::completions);
    QCOMPARE(stored->storedRequestEncodeString(), bot.storedRequestEncodeString());
    QVERIFY(!stored->extra); // greetings live only in bot files

    // Reads by the id that insertBot returned, so what follows checks the rows and not the record
    // handed back by the insert.
    auto read = m_stack->bot(stored->id);
    QVERIFY(read.ok());
    const QList<UserChatGPTPair> pairs = *read->conversationPairs;
    QCOMPARE(pairs.size(), 3);
    QCOMPARE(pairs[0].user, QStringLiteral("first"));
    QCOMPARE(pairs[1].user, QStringLiteral("second"));
    QCOMPARE(pairs[2].user, QStringLiteral("third"));
    QCOMPARE(pairs[2].timestamp, at(12, 3));
    QCOMPARE(pairs[2].userImages, late.userImages);
    // Compared as an optional: an empty list that came back as absent would fail here, while a
    // plain size check could not tell the two apart.
    QCOMPARE(pairs[2].gptImages, std::optional<QStringList>(QStringList {}));
    QVERIFY(!pairs[0].userImages);
    QVERIFY(pairs[2].coreUsage);
    QCOMPARE(pairs[2].coreUsage->totalTokens, 30);
    QCOMPARE(pairs[2].coreUsage->modelName, std::optional<QString>(QStringLiteral("gpt-4")));
    QVERIFY(!pairs[0].coreUsage);
    const QList<UserCommonWord> words = *read->commonWords;
    QCOMPARE(words.size(), 2);
    QCOMPARE(words[0].displayName, QStringLiteral("a"));
    QCOMPARE(words[0].timestamp, at(9, 1));
}

void TstCoreDataStack::insertBotFillsContextDefaults()
{
    Bot bot = makeBot(QStringLiteral("defaults"));
    // Leaves the title absent and not empty; the check below expects it to stay absent and get no
    // default, unlike the two context fields.
    bot.title.reset();
    auto stored = m_stack->insertBot(bot, BotType::conversaion());
    QVERIFY(stored.ok());
    QCOMPARE(stored->accompanyWithContext, std::optional(true));
    QCOMPARE(stored->contextNum, std::optional<qint64>(3));
    QVERIFY(!stored->title);
    // An empty history reads back as present and empty.
    QCOMPARE(stored->conversationPairs, std::optional(QList<UserChatGPTPair> {}));
    QCOMPARE(stored->commonWords, std::optional(QList<UserCommonWord> {}));
}

// A bot stored without exchanges or phrases comes back as written, not read again: it must be
// the bot a read gives.
void TstCoreDataStack::insertedBotIsTheBotReadBack_data()
{
    QTest::addColumn<Bot>("bot");
    // No title, no lists and a null prompt. The record returned by the insert has to agree with a
    // read on whether the lists are present, not just on what they hold.
    Bot bare = makeBot(QString());
    bare.title.reset();
    bare.basePrompt = QString();
    bare.conversationPairs.reset();
    bare.commonWords.reset();
    QTest::newRow("nothing but its identifier") << bare;
    Bot full = makeBot(QStringLiteral("翻译"));
    full.apiType = BotAPIType::completions;
    full.favorited = true;
    full.accompanyWithContext = false;
    full.contextNum = 7;
    // The greeting is not stored, so the returned record has to drop it as well; otherwise it
    // would differ from the read in the check on extra.
    full.extra = BotExtra {QStringLiteral("你好")};
    full.setStoredRequestEncodeString(QStringLiteral(R"({"method":"POST"})"));
    full.conversationPairs = QList<UserChatGPTPair> {};
    full.commonWords = QList<UserCommonWord> {};
    QTest::newRow("every field") << full;
    Bot empty = makeBot(QString());
    empty.setStoredRequestEncodeString(QString());
    QTest::newRow("empty title and request") << empty;
    Bot longValues = makeBot(QStringLiteral("长"));
    // This character takes three bytes in UTF-8, so the prompt is about three times the piecewise
    // limit in bytes, while the request of one-byte characters is a single byte past it. Both
    // fields of the row are therefore long values.
    longValues.basePrompt = QString(kLongFrom + 1, u'提');
    longValues.setStoredRequestUtf8(QByteArray(kLongFrom + 1, 'r'));
    QTest::newRow("long request and base prompt") << longValues;
}

void TstCoreDataStack::insertedBotIsTheBotReadBack()
{
    QFETCH(Bot, bot);
    const StoreResult<Bot> stored = m_stack->insertBot(bot, BotType::conversaion());
    QVERIFY(stored.ok());
    const StoreResult<Bot> read = m_stack->bot(stored->id);
    QVERIFY(read.ok());
    QCOMPARE(stored->id, read->id);
    QCOMPARE(stored->timestamp, read->timestamp);
    QCOMPARE(stored->apiType, read->apiType);
    QCOMPARE(stored->title, read->title);
    QCOMPARE(stored->favorited, read->favorited);
    QCOMPARE(stored->accompanyWithContext, read->accompanyWithContext);
    QCOMPARE(stored->contextNum, read->contextNum);
    QCOMPARE(stored->basePrompt, read->basePrompt);
    // Qt treats a null and an empty QByteArray as equal, so the comparison of the contents alone
    // would let one pass for the other. The null state is compared on its own first.
    QCOMPARE(stored->storedRequestUtf8().isNull(), read->storedRequestUtf8().isNull());
    QCOMPARE(stored->storedRequestUtf8(), read->storedRequestUtf8());
    // Only presence is compared, which is enough because neither side is expected to carry it.
    QCOMPARE(bool(stored->extra), bool(read->extra));
    QCOMPARE(stored->commonWords, read->commonWords);
    QCOMPARE(stored->conversationPairs, read->conversationPairs);
}

void TstCoreDataStack::insertChatPairStampsNowAndKeepsUsage()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("chat")), BotType::conversaion());
    QVERIFY(bot.ok());
    // The time given here is long past on purpose: the store has to replace it with the moment of
    // the insert, which the comparison with before shows.
    UserChatGPTPair pair = makePair(QStringLiteral("hi"), at(1, 0));
    // The usage is given an empty identifier and no model name. The insert has to supply a stored
    // id for it, and the name has to come back as absent.
    pair.coreUsage = UserChatCoreUsage {WrappedID(), 1, 2, 3, std::nullopt};
    // One millisecond is taken off so that a timestamp rounded down to the millisecond cannot fall
    // before the reading.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    auto stored = m_stack->insertChatPair(pair, bot->id);
    QVERIFY(stored.ok());
    QVERIFY(stored->id.objectID());
    QVERIFY(stored->coreUsage->id.objectID());
    QVERIFY(stored->timestamp >= before);
    auto read = m_stack->bot(bot->id);
    QCOMPARE(read->conversationPairs->size(), 1);
    const UserChatGPTPair back = read->conversationPairs->first();
    // Compares the whole record, so the id, the new timestamp and the usage that the insert
    // returned must be the same ones that a later read gives.
    QCOMPARE(back, *stored);
    QVERIFY(!back.coreUsage->modelName);
}

// A long answer, once written, must not stay alive in the store's cached statements: neither
// as Qt's reference to the bound text nor as SQLite's UTF-8 translation of it.
void TstCoreDataStack::writtenTextsAreNotHeldAfterTheWrite()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("chat")), BotType::conversaion());
    QVERIFY(bot.ok());
    // Taken after the first insert, so that the memory SQLite needs to open the file and set up
    // its schema is already counted and does not blur the difference.
    const qint64 before = sqlite3_memory_used();
    QString answer(4 * 1024 * 1024, QLatin1Char('a'));
    {
        // The inner scope ends the life of the test's own copies. While pair or changed exist they
        // share the buffer of answer, and the check for a single reference below could not
        // succeed.
        UserChatGPTPair pair = makePair(QStringLiteral("hi"), at(1, 0));
        pair.gpt = answer;
        QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
        Bot changed = *bot;
        changed.basePrompt = answer;
        QVERIFY(m_stack->updateBot(changed).ok());
    }
    // QString shares its buffer by reference count, and isDetached() is true only when this is the
    // last reference. A cached query that still had the text bound would keep the count above one.
    QVERIFY(answer.isDetached());
    // What remains is the page cache, far below one copy of the 4 MiB text.
    QCOMPARE_LT(sqlite3_memory_used() - before, qint64(2 * 1024 * 1024));
}

// A conversation read is held by its record alone: the statements the store keeps hold no copy
// of its request or its answers, which would stay for the session once the record moves on.
void TstCoreDataStack::readTextsAreHeldByTheRecordAlone()
{
    Bot bot = makeBot(QStringLiteral("chat"));
    // The request is twice the limit in bytes. The answer below has as many characters as the
    // limit, which in a QString's UTF-16 is also twice the limit in bytes, so a leftover copy of
    // either one is far above the bound checked at the end.
    bot.setStoredRequestUtf8(QByteArray(2 * kLongFrom, 'r'));
    UserChatGPTPair pair = makePair(QStringLiteral("hi"), at(1, 0));
    pair.gpt = QString(kLongFrom, QLatin1Char('a'));
    bot.conversationPairs = QList {pair};
    const WrappedID id = m_stack->insertBot(bot, BotType::conversaion()).value().id;
    // Drops the test's own copies before the first reading, so that the baseline holds neither the
    // request nor the answer.
    bot = Bot();
    pair = UserChatGPTPair();
    // Runs the read with both values of its second argument, since each has to release what it
    // read. The baseline is taken again per round, so one round cannot hide growth in the other.
    for (const int newest : {-1, 1}) {
        const qint64 before = heapInUse();
        {
            // The record lives only in this scope; once it is gone, whatever is still allocated
            // belongs to someone else.
            const Bot read = m_stack->bot(id, newest).value();
            QCOMPARE(read.storedRequestUtf8().size(), 2 * kLongFrom);
            QCOMPARE(read.conversationPairs->first().gpt.size(), kLongFrom);
        }
        // What remains is the page cache's, far below one copy of the request.
        QCOMPARE_LT(heapInUse() - before, kLongFrom / 2);
    }
}

// A long answer or stored request goes into the file in pieces: SQLite never holds a copy of it,
// neither its UTF-8 nor the row's record.
void TstCoreDataStack::longValuesAreNotCopiedOnTheWrite()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("chat")), BotType::conversaion());
    QVERIFY(bot.ok());
    const qint64 size = 16 * 1024 * 1024;
    const QString answer(size, QLatin1Char('a'));
    // The copy and its long request are made before the baseline. They live on Qt's side and are
    // not part of SQLite's count in any case.
    Bot changed = *bot;
    changed.setStoredRequestUtf8(QByteArray(size, 'r'));
    const qint64 before = sqlite3_memory_used();
    // Passing 1 sets the high-water mark back to the present use. From here on it records the peak
    // of the two writes, which shows a copy that was made and freed again and that a reading taken
    // afterwards would miss.
    sqlite3_memory_highwater(1);
    UserChatGPTPair pair = makePair(QStringLiteral("hi"), at(1, 0));
    pair.gpt = answer;
    QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
    QVERIFY(m_stack->updateBot(changed).ok());
    // The page cache grows to its bound (2 MiB by default) and no further.
    QCOMPARE_LT(sqlite3_memory_highwater(0) - before, qint64(4 * 1024 * 1024));
    QCOMPARE(m_stack->bot(bot->id)->conversationPairs->first().gpt.size(), size);
}

// The pages a read left in the connection's cache go back on request; the next read reads the
// file again and finds the same cards.
void TstCoreDataStack::cachedPagesAreGivenBackAndReadAgain()
{
    // 200 prompts of 2,000 one-byte characters make 400,000 bytes, about 390 KiB, so the cache has
    // clearly more to give back than the 128 KiB asked for below.
    for (int i = 0; i < 200; ++i) {
        Bot bot = makeBot(QStringLiteral("chat %1").arg(i));
        bot.basePrompt = QString(2000, QLatin1Char('p'));
        auto stored = m_stack->insertBot(bot, BotType::conversaion());
        QVERIFY(stored.ok());
    }
    const auto request = *m_stack->botFetchRequest(BotType::conversaion());
    // Fills the page cache and is also kept as the reference for the second read. The cards are Qt
    // objects, so holding them does not change SQLite's memory count.
    const auto before = m_stack->fetchBotCards(request);
    QVERIFY(before.ok());
    QCOMPARE(before->size(), 200);
    const qint64 cached = sqlite3_memory_used();
    m_stack->releaseCachedPages();
    // The 200 rows of 2,000 characters left more than 128 KiB of pages behind.
    QCOMPARE_GT(cached - sqlite3_memory_used(), qint64(128 * 1024));

    const auto after = m_stack->fetchBotCards(request);
    QVERIFY(after.ok());
    QCOMPARE(after->size(), before->size());
    // Compares position by position, so the second read has to give the same order as well as the
    // same bots.
    for (qsizetype i = 0; i < after->size(); ++i) {
        QCOMPARE(after->at(i).bot.id, before->at(i).bot.id);
        QCOMPARE(after->at(i).bot.title, before->at(i).bot.title);
    }
}

void TstCoreDataStack::longTextsStayTextsAndEmptyStaysApartFromNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sqlType");
    QTest::newRow("ascii") << QStringLiteral("hello") << QStringLiteral("text");
    QTest::newRow("chinese and emoji") << QStringLiteral("你好 🙂") << QStringLiteral("text");
    // A literal of no characters is empty but not null, while QString() in the next row is null.
    // The two rows differ in nothing else and expect different column types.
    QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("text");
    QTest::newRow("null") << QString() << QStringLiteral("null");
}

// Answers and prompts below a mebibyte are written as bytes cast to text: other tools reading the
// file still see text, and an empty answer must not come back as a missing one.
void TstCoreDataStack::longTextsStayTextsAndEmptyStaysApartFromNull()
{
    QFETCH(QString, text);
    QFETCH(QString, sqlType);
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("chat")), BotType::conversaion());
    QVERIFY(bot.ok());
    UserChatGPTPair pair = makePair(QStringLiteral("q"), at(1, 0));
    pair.gpt = text;
    QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
    Bot changed = *bot;
    changed.basePrompt = text;
    QVERIFY(m_stack->updateBot(changed).ok());

    const auto read = m_stack->bot(bot->id);
    QVERIFY(read.ok());
    QCOMPARE(read->conversationPairs->first().gpt, text);
    // Qt also calls a null and an empty string equal, so the comparison above passes for either
    // one. This line is what tells them apart.
    QCOMPARE(read->conversationPairs->first().gpt.isNull(), text.isNull());
    QCOMPARE(read->basePrompt, text);
    {
        // Looks at the column types through a second, named connection, since the store's own
        // reads give back a QString whatever the type on disk. The scope ends db and its query
        // before removeDatabase(), which must not be called while objects still use the
        // connection.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("types"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("SELECT typeof(gpt), typeof(user) FROM chat_pair")) && q.next());
        QCOMPARE(q.value(0).toString(), sqlType);
        QCOMPARE(q.value(1).toString(), QStringLiteral("text"));
        QVERIFY(q.exec(QStringLiteral("SELECT typeof(base_prompt) FROM bot")) && q.next());
        QCOMPARE(q.value(0).toString(), sqlType);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("types"));
}

void TstCoreDataStack::longValuesRoundTripAsUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sqlType");
    const QString emoji = QStringLiteral("🙂");
    // Places halves of surrogate pairs where they have no partner: a low half at 5000, a high half
    // followed by a letter at 6000, and a high half as the very last unit, where a writer working
    // in pieces might wait for a second half that never comes.
    QString lone = QString(kLongFrom, QLatin1Char('a'));
    lone[5000] = QChar(0xDC00);
    lone[6000] = QChar(0xD800);
    lone.append(QChar(0xD83D));
    // Together with the next row this pins the limit: one byte less is still stored as text,
    // exactly the limit is already a BLOB.
    QTest::newRow("ascii one byte short")
        << QString(kLongFrom - 1, QLatin1Char('a')) << QStringLiteral("text");
    QTest::newRow("ascii at the limit")
        << QString(kLongFrom, QLatin1Char('a')) << QStringLiteral("blob");
    // Six characters of three bytes make 18 bytes a repeat, and the extra repeat makes up for the
    // division rounding down. With a limit of 1,048,576 that is 58,255 repeats and 1,048,590
    // bytes, but only 349,530 characters, so the row also shows that bytes are counted and not
    // characters.
    QTest::newRow("chinese") << QStringLiteral("很长的回答。").repeated(kLongFrom / 18 + 1)
                             << QStringLiteral("blob");
    // Pairs at even offsets and behind every odd letter: pieces end inside a pair either way.
    QTest::newRow("emoji") << emoji.repeated(kLongFrom / 4 + 1) << QStringLiteral("blob");
    // Five bytes a repeat: one for the letter and four for the emoji. In UTF-16 a repeat is three
    // units, so the pairs start at offsets 1, 4, 7 and so on, odd and even in turn.
    QTest::newRow("letters and emoji")
        << (QStringLiteral("a") + emoji).repeated(kLongFrom / 5 + 1) << QStringLiteral("blob");
    QTest::newRow("lone surrogates") << lone << QStringLiteral("blob");
}

// Answers and stored requests from a mebibyte on are written into their rows in pieces and
// stored as BLOBs of UTF-8: every read gives the text back, search reads it, and a card shows the
// same start as for a short answer.
void TstCoreDataStack::longValuesRoundTripAsUtf8()
{
    QFETCH(QString, text);
    QFETCH(QString, sqlType);
    const QByteArray utf8 = text.toUtf8();
    // The text as it can come back at all. For every row but the one with lone surrogates it
    // equals the input; there the comparison with the input itself would fail.
    const QString expected = QString::fromUtf8(utf8); // lone surrogates are stored as '?'

    Bot imported = makeBot(QStringLiteral("long"));
    // The request goes in through the insert here and through an update further down, because both
    // ways have to write long values correctly.
    imported.setStoredRequestUtf8(utf8);
    auto bot = m_stack->insertBot(imported, BotType::conversaion());
    QVERIFY2(bot.ok(), bot.ok() ? "" : qPrintable(bot.error().message));
    QCOMPARE(bot->storedRequestUtf8(), utf8);
    // Reads the type from the file itself, as the returned record cannot show whether the value
    // was stored as text or as a BLOB.
    QCOMPARE(rowOnFile(path(), QStringLiteral("SELECT typeof(stored_request) FROM bot"))
                 .value(0)
                 .toString(),
        sqlType);

    UserChatGPTPair pair = makePair(QStringLiteral("q"));
    pair.gpt = text;
    QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
    Bot changed = *bot;
    // Changes the first unit and keeps the value on its side of the limit, so that sqlType holds
    // after the update too. In the emoji row the first unit is half of a pair: four bytes turn
    // into "!?", and 1,048,580 bytes become 1,048,578, still over 1,048,576.
    const QByteArray changedRequest = QString(text).replace(0, 1, QLatin1Char('!')).toUtf8();
    changed.setStoredRequestUtf8(changedRequest);
    QVERIFY(m_stack->updateBot(changed).ok());

    const auto read = m_stack->bot(bot->id);
    QVERIFY(read.ok());
    QCOMPARE(read->conversationPairs->first().gpt, expected);
    QCOMPARE(read->storedRequestUtf8(), changedRequest);
    // Reads the answer both as bytes and as text. The bytes must be exactly the UTF-8 that went
    // in, and the cast to TEXT shows that plain SQL can still treat a BLOB as characters.
    const QVariantList stored = rowOnFile(path(),
        QStringLiteral(
            "SELECT typeof(p.gpt), CAST(p.gpt AS BLOB), typeof(b.stored_request),"
            " length(CAST(p.gpt AS TEXT)) FROM chat_pair p JOIN bot b ON b.id = p.bot_id"));
    QCOMPARE(stored.value(0).toString(), sqlType);
    QCOMPARE(stored.value(1).toByteArray(), utf8);
    QCOMPARE(stored.value(2).toString(), sqlType);
    // SQLite's length() counts code points in a text, while QString::size() counts UTF-16 units.
    // An emoji is one of the first and two of the second, hence the detour through UCS-4.
    QCOMPARE(stored.value(3).toLongLong(), expected.toUcs4().size());

    const auto texts = m_stack->botSearchTexts({bot->id});
    QVERIFY(texts.ok());
    QCOMPARE(texts->size(), 1);
    QCOMPARE(texts->first().storedRequest, std::optional(QString::fromUtf8(changedRequest)));
    // The search gets the question and then the answer, both as full texts and not as the BLOB's
    // bytes.
    QCOMPARE(texts->first().exchangeTexts, (QStringList {QStringLiteral("q"), expected}));

    // A card cuts the answer by characters, as it cuts a short one with the same start.
    auto other = m_stack->insertBot(makeBot(QStringLiteral("short")), BotType::templet());
    QVERIFY(other.ok());
    UserChatGPTPair shortPair = makePair(QStringLiteral("q"));
    // 1,200 UTF-16 units end between characters in every row: they are 600 emoji, or 400 repeats
    // of a letter and an emoji. A cut through a pair would make the short answer differ from the
    // long one's start for a reason of its own.
    shortPair.gpt = expected.left(1200);
    QVERIFY(m_stack->insertChatPair(shortPair, other->id).ok());
    const auto cards = m_stack->fetchBotCards(*m_stack->botFetchRequest(BotType::conversaion()));
    const auto shortCards = m_stack->fetchBotCards(*m_stack->botFetchRequest(BotType::templet()));
    QVERIFY(cards.ok() && shortCards.ok());
    QCOMPARE(cards->size(), 1);
    QCOMPARE(shortCards->size(), 1);
    QCOMPARE(cards->first().card.lastAnswer, shortCards->first().card.lastAnswer);
    QVERIFY(cards->first().card.lastAnswer->size() >= BotCardDetails::kTextLength);
    QVERIFY(expected.startsWith(*cards->first().card.lastAnswer));
    // The long values are written over rows that already exist, so SQLite is asked at the end
    // whether the file's structure is still sound.
    QCOMPARE(m_stack->integrityCheck().value(), QStringLiteral("ok"));
}

void TstCoreDataStack::insertIntoMissingBotIsReported_data()
{
    QTest::addColumn<WrappedID>("botId");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("kind");
    QTest::newRow("text id never stored")
        << WrappedID(QStringLiteral("bot1")) << true << int(StoreError::Kind::NotFound);
    QTest::newRow("integer id") << WrappedID(7) << true << int(StoreError::Kind::NotFound);
    // The store's identifier is left empty because no store exists yet while the table is filled;
    // the test puts the real one in.
    QTest::newRow("object id of a deleted row")
        << WrappedID(StoreObjectId {QString(), StoreEntity::Bot, 999}) << true
        << int(StoreError::Kind::NotFound);
    // Both things are wrong in this row, the record is missing and so is the bot. Expecting
    // NoInput fixes which of the two is reported.
    QTest::newRow("no record") << WrappedID(QStringLiteral("bot1")) << false
                               << int(StoreError::Kind::NoInput);
}

void TstCoreDataStack::insertIntoMissingBotIsReported()
{
    QFETCH(WrappedID, botId);
    QFETCH(bool, withRecord);
    QFETCH(int, kind);
    // Gives an object id the identifier of the store that is open now. Otherwise the row would
    // test an id from a foreign store and not a row that is absent from this one.
    if (auto object = botId.objectID()) {
        object->storeId = m_stack->storeIdentifier();
        botId = WrappedID(*object);
    }
    const auto pair = withRecord ? std::optional(makePair(QStringLiteral("x"))) : std::nullopt;
    auto stored = m_stack->insertChatPair(pair, botId);
    QVERIFY(!stored.ok());
    QCOMPARE(int(stored.error().kind), kind);
    QVERIFY(stored.error().message.contains(QStringLiteral("can't get task by ")));
    // The same id and the same lack of a record must lead to the same kind of error for phrases.
    // Only the kind is compared here, as the wording is checked for exchanges alone.
    auto word = m_stack->insertCommonWord(
        withRecord ? std::optional(makeWord(QStringLiteral("w"))) : std::nullopt, botId);
    QVERIFY(!word.ok());
    QCOMPARE(int(word.error().kind), kind);
}

void TstCoreDataStack::updateBotWritesFieldsAndMovesToTop()
{
    auto a = m_stack->insertBot(makeBot(QStringLiteral("a")), BotType::conversaion());
    auto b = m_stack->insertBot(makeBot(QStringLiteral("b")), BotType::conversaion());
    QVERIFY(a.ok() && b.ok());
    auto list = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()));
    // The newest bot comes first. This is the starting order that the update of a has to turn
    // round.
    QCOMPARE(titles(*list), (QStringList {QStringLiteral("b"), QStringLiteral("a")}));

    Bot changed = *a;
    changed.title = QStringLiteral("a2");
    changed.favorited = true;
    // Absent context fields are not written as absent: the read below expects 3 and true, the same
    // defaults that an insert gives.
    changed.contextNum.reset();
    changed.accompanyWithContext.reset();
    changed.basePrompt = QStringLiteral("base");
    changed.apiType = BotAPIType::images; // not written by an update
    auto updated = m_stack->updateBot(changed);
    QVERIFY(updated.ok());
    // Strictly later and not equal, because the list is ordered by this time and a has to pass b.
    QVERIFY(updated->timestamp > a->timestamp);

    list = m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()));
    QCOMPARE(titles(*list), (QStringList {QStringLiteral("a2"), QStringLiteral("b")}));
    const Bot top = list->first();
    QCOMPARE(top.contextNum, std::optional<qint64>(3));
    QCOMPARE(top.accompanyWithContext, std::optional(true));
    QCOMPARE(top.basePrompt, QStringLiteral("base"));
    QCOMPARE(top.apiType, BotAPIType::chatgpt);
    QVERIFY(top.favorited);
    QCOMPARE(top.timestamp, updated->timestamp);
}

void TstCoreDataStack::importedBotIsStillUpdatable_data()
{
    QTest::addColumn<WrappedID>("importedId");
    QTest::newRow("text id of a catalogue bot") << WrappedID(QStringLiteral("bot1"));
    QTest::newRow("uuid") << WrappedID(QUuid::createUuid());
    QTest::newRow("integer") << WrappedID(42);
    // Looks like a store address but names a store other than the open one. It must be kept as the
    // bot's imported identifier and not be taken for row 3 of this store.
    QTest::newRow("address of another store")
        << WrappedID(QStringLiteral("x-quillora://OTHER/C_Bot/p3"));
}

void TstCoreDataStack::importedBotIsStillUpdatable()
{
    QFETCH(WrappedID, importedId);
    const Bot imported = makeBot(QStringLiteral("imported"), importedId);
    auto stored = m_stack->insertBot(imported, BotType::conversaion());
    QVERIFY(stored.ok());

    // The caller still holds the record as it was imported.
    Bot edit = imported;
    edit.title = QStringLiteral("renamed");
    auto updated = m_stack->updateBot(edit);
    QVERIFY2(updated.ok(), qPrintable(updated.ok() ? QString() : updated.error().message));
    // The update answers with the store's own id, so a caller holding the old identifier can move
    // on to the lasting one.
    QCOMPARE(updated->id, stored->id);
    QCOMPARE(m_stack->bot(stored->id)->title, std::optional<QString>(QStringLiteral("renamed")));
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("q")), importedId).ok());
    QCOMPARE(m_stack->bot(stored->id)->conversationPairs->size(), 1);

    // A stored bot that went through JSON (its address as text) finds its object too.
    Bot roundTripped = *stored;
    // Replaces the object id with its text form, as it would be after being written to JSON and
    // parsed again. The store has to read the address out of the text.
    roundTripped.id = WrappedID(stored->id.description());
    roundTripped.title = QStringLiteral("again");
    QVERIFY(m_stack->updateBot(roundTripped).ok());
    QCOMPARE(m_stack->bot(stored->id)->title, std::optional<QString>(QStringLiteral("again")));
}

void TstCoreDataStack::pairKeepsItsOwnIdentifierForDelete()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("chat")), BotType::conversaion());
    // Kept const and passed by value of its own fields only: it never learns the id that the
    // insert assigned, so the delete below must match the identifier that the pair was made with.
    const UserChatGPTPair pair = makePair(QStringLiteral("to delete"));
    QVERIFY(m_stack->insertChatPair(pair, bot->id).ok());
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("to keep")), bot->id).ok());
    // The chat engine deletes the row it holds, with the identifier it made.
    QVERIFY(m_stack->deleteChatPair(pair).ok());
    auto read = m_stack->bot(bot->id);
    QCOMPARE(read->conversationPairs->size(), 1);
    QCOMPARE(read->conversationPairs->first().user, QStringLiteral("to keep"));
}

void TstCoreDataStack::deletesPerEntity()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("bot")), BotType::conversaion());
    UserChatGPTPair withUsage = makePair(QStringLiteral("u"));
    withUsage.coreUsage = UserChatCoreUsage {WrappedID(), 1, 1, 2, std::nullopt};
    auto pair = m_stack->insertChatPair(withUsage, bot->id);
    auto word = m_stack->insertCommonWord(makeWord(QStringLiteral("w")), bot->id);
    QVERIFY(pair.ok() && word.ok());

    // Deletes here use the records returned by the inserts, which carry the store's ids, and they
    // take the children before the bot to show that each goes on its own.
    QVERIFY(m_stack->deleteCommonWord(*word).ok());
    QVERIFY(m_stack->bot(bot->id)->commonWords->isEmpty());
    QVERIFY(m_stack->deleteChatPair(*pair).ok());
    QVERIFY(m_stack->bot(bot->id)->conversationPairs->isEmpty());

    // Deleting a bot takes its exchanges, their usage and its phrases along.
    QVERIFY(m_stack->insertChatPair(withUsage, bot->id).ok());
    QVERIFY(m_stack->insertCommonWord(makeWord(QStringLiteral("w2")), bot->id).ok());
    QVERIFY(m_stack->deleteBot(*bot).ok());
    QCOMPARE(m_stack->bot(bot->id).error().kind, StoreError::Kind::NotFound);
    // Closes the store first, so the counts below come from what is in the file and from no state
    // of the open store.
    m_stack.reset();
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The usage hangs on the exchange and not directly on the bot, so its table shows that the
        // delete reaches two levels down. A read through the bot could not reveal rows left
        // behind.
        for (const char *table : {"bot", "chat_pair", "chat_usage", "common_word"}) {
            QVERIFY(
                q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
}

void TstCoreDataStack::deleteWithoutRecordOrTwice()
{
    // Each delete takes an optional, and an absent record has to give an error with its own
    // message and not pass as a delete of nothing.
    auto none = m_stack->deleteBot(std::nullopt);
    QCOMPARE(none.error().kind, StoreError::Kind::NoInput);
    QCOMPARE(none.error().message, QStringLiteral("No Bot Input"));
    QCOMPARE(
        m_stack->deleteChatPair(std::nullopt).error().message, QStringLiteral("can't get pair"));
    QCOMPARE(
        m_stack->deleteCommonWord(std::nullopt).error().message, QStringLiteral("can't get word"));

    auto bot = m_stack->insertBot(makeBot(QStringLiteral("once")), BotType::conversaion());
    QVERIFY(m_stack->containsBot(bot->id));
    QVERIFY(m_stack->deleteBot(*bot).ok());
    QVERIFY(!m_stack->containsBot(bot->id));
    QVERIFY(!m_stack->containsBot(WrappedID(QStringLiteral("plain text"))));
    auto again = m_stack->deleteBot(*bot);
    QVERIFY(!again.ok());
    QCOMPARE(again.error().kind, StoreError::Kind::NotFound);
    // An identifier that is plain text or a number names no object, so there is no table to delete
    // from and the call has to fail.
    QVERIFY(!m_stack->deleteObject(WrappedID(QStringLiteral("plain text"))).ok());
    QVERIFY(!m_stack->deleteObject(WrappedID(5)).ok());
}

void TstCoreDataStack::updateCommonWordsInOneTransaction()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("words")), BotType::conversaion());
    auto kept = m_stack->insertCommonWord(makeWord(QStringLiteral("old")), bot->id);
    QVERIFY(kept.ok());
    UserCommonWord edited = *kept;
    edited.displayName = QStringLiteral("new name");
    const UserCommonWord added = makeWord(QStringLiteral("added"));
    // Created after the first phrase was stored, so it counts the signals of the list update
    // alone. One signal for an edit and an insert shows that they went through as one change.
    QSignalSpy spy(m_stack.get(), &CoreDataStack::changed);
    auto result = m_stack->updateCommonWords(QList {edited, added}, bot->id);
    QVERIFY(result.ok());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(result->size(), 2);
    QCOMPARE(result->at(0).id, kept->id); // updated in place, not deleted and inserted again
    auto read = m_stack->bot(bot->id);
    QCOMPARE(read->commonWords->size(), 2);
    QCOMPARE(read->commonWords->at(0).id, kept->id);
    QCOMPARE(read->commonWords->at(0).displayName, QStringLiteral("new name"));
    QCOMPARE(read->commonWords->at(1).displayName, QStringLiteral("added"));

    // A phrase for a bot that is not stored fails the whole list: the edit is not half applied.
    edited.displayName = QStringLiteral("should not stick");
    auto failed = m_stack->updateCommonWords(
        QList {edited, makeWord(QStringLiteral("orphan"))}, WrappedID(QStringLiteral("nobody")));
    QVERIFY(!failed.ok());
    QCOMPARE(m_stack->bot(bot->id)->commonWords->at(0).displayName, QStringLiteral("new name"));
}

void TstCoreDataStack::deleteCommonWordsAllOrNothing()
{
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("words")), BotType::conversaion());
    auto a = m_stack->insertCommonWord(makeWord(QStringLiteral("a")), bot->id);
    auto b = m_stack->insertCommonWord(makeWord(QStringLiteral("b")), bot->id);
    // The first phrase could be deleted, the second was never stored. Both must still be there
    // afterwards, so a is not lost to a list that fails further on.
    QVERIFY(!m_stack->deleteCommonWords(QList {*a, makeWord(QStringLiteral("never stored"))}).ok());
    QCOMPARE(m_stack->bot(bot->id)->commonWords->size(), 2);
    QVERIFY(m_stack->deleteCommonWords(QList {*a, *b}).ok());
    QVERIFY(m_stack->bot(bot->id)->commonWords->isEmpty());
}

void TstCoreDataStack::forcedSaveFailureIsSurfaced_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("longValue"); // the change writes a long request or answer
    QTest::newRow("bot insert") << QStringLiteral("bot") << QStringLiteral("INSERT") << false;
    QTest::newRow("bot update") << QStringLiteral("bot") << QStringLiteral("UPDATE") << false;
    QTest::newRow("bot delete") << QStringLiteral("bot") << QStringLiteral("DELETE") << false;
    QTest::newRow("exchange insert")
        << QStringLiteral("chat_pair") << QStringLiteral("INSERT") << false;
    QTest::newRow("usage insert") << QStringLiteral("chat_usage") << QStringLiteral("INSERT")
                                  << false;
    QTest::newRow("phrase update")
        << QStringLiteral("common_word") << QStringLiteral("UPDATE") << false;
    // A long value is written after its row: when that write fails, the row goes back too.
    QTest::newRow("long request, bot insert")
        << QStringLiteral("bot") << QStringLiteral("INSERT") << true;
    QTest::newRow("long request, bot update")
        << QStringLiteral("bot") << QStringLiteral("UPDATE") << true;
    QTest::newRow("long answer, exchange insert")
        << QStringLiteral("chat_pair") << QStringLiteral("INSERT") << true;
}

void TstCoreDataStack::forcedSaveFailureIsSurfaced()
{
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(bool, longValue);
    // The bot and its phrase are stored before the trigger exists. They are the state that the
    // refused change must leave as it was.
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("before")), BotType::conversaion());
    auto word = m_stack->insertCommonWord(makeWord(QStringLiteral("w")), bot->id);
    QVERIFY(bot.ok() && word.ok());
    // Another connection makes the file refuse the change, as a full disk or a locked file would;
    // for a long value it takes the row's placeholder away before the value is written over it.
    const QString column
        = table == QLatin1String("bot") ? QStringLiteral("stored_request") : QStringLiteral("gpt");
    // The short form aborts the statement itself. The long form waits for the BLOB placeholder to
    // land in the row and sets it to NULL, so the row is accepted and only the later write of the
    // value fails. The trigger's own UPDATE cannot set it off again, as the new value's type is
    // then null and no longer blob.
    execOnFile(path(),
        {longValue
                ? QStringLiteral("CREATE TRIGGER refuse AFTER %1 ON %2 WHEN typeof(NEW.%3) = 'blob'"
                                 " BEGIN UPDATE %2 SET %3 = NULL WHERE id = NEW.id; END")
                      .arg(event, table, column)
                : QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2"
                                 " BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
                      .arg(event, table)});
    // Three bytes a character, so three times the limit in UTF-8: long enough as a request and as
    // an answer.
    const QString longText = longValue ? QStringLiteral("长").repeated(kLongFrom) : QString();

    QSignalSpy spy(m_stack.get(), &CoreDataStack::changed);
    StoreError error;
    if (table == QLatin1String("bot") && event == QLatin1String("INSERT")) {
        Bot b = makeBot(QStringLiteral("new"));
        if (longValue)
            b.setStoredRequestUtf8(longText.toUtf8());
        // Gives the new bot an exchange as well, so a failed insert would show in more than one
        // table if part of it stayed.
        b.conversationPairs = QList {makePair(QStringLiteral("p"))};
        auto r = m_stack->insertBot(b, BotType::conversaion());
        QVERIFY(!r.ok());
        error = r.error();
    } else if (table == QLatin1String("bot") && event == QLatin1String("UPDATE")) {
        Bot b = *bot;
        b.title = QStringLiteral("after");
        if (longValue)
            b.setStoredRequestUtf8(longText.toUtf8());
        auto r = m_stack->updateBot(b);
        QVERIFY(!r.ok());
        error = r.error();
    } else if (table == QLatin1String("bot")) {
        auto r = m_stack->deleteBot(*bot);
        QVERIFY(!r.ok());
        error = r.error();
    } else if (table == QLatin1String("common_word")) {
        UserCommonWord w = *word;
        w.content = QStringLiteral("after");
        auto r = m_stack->updateCommonWord(w);
        QVERIFY(!r.ok());
        error = r.error();
    } else {
        // Serves both chat_pair and chat_usage. The usage is needed for the second, whose trigger
        // fires only when a usage row is written; by failing there, the insert has to give up the
        // exchange too.
        UserChatGPTPair p = makePair(QStringLiteral("p"));
        if (longValue)
            p.gpt = longText;
        p.coreUsage = UserChatCoreUsage {WrappedID(), 1, 1, 2, std::nullopt};
        auto r = m_stack->insertChatPair(p, bot->id);
        QVERIFY(!r.ok());
        error = r.error();
    }
    QCOMPARE(error.kind, StoreError::Kind::Database);
    // SQLite refuses to write over a NULL: "cannot open value of type null".
    const QString why = longValue ? QStringLiteral("null") : QStringLiteral("disk refused");
    QVERIFY2(error.message.contains(why), qPrintable(error.message));
    // A change that was rolled back must not be announced, or listeners would read again for
    // nothing.
    QCOMPARE(spy.size(), 0);

    // Nothing of the refused change is left behind, and the store still works.
    auto read = m_stack->bot(bot->id);
    QVERIFY(read.ok());
    QCOMPARE(read->title, std::optional<QString>(QStringLiteral("before")));
    QVERIFY(read->storedRequestUtf8().isNull());
    QVERIFY(read->conversationPairs->isEmpty());
    QCOMPARE(read->commonWords->first().content, word->content);
    QCOMPARE(m_stack->fetchBots(*m_stack->botFetchRequest(BotType::conversaion()))->size(), 1);
    // Usage rows are counted in the file because a row without its exchange would not show up in
    // any bot that is read.
    QCOMPARE(
        rowOnFile(path(), QStringLiteral("SELECT COUNT(*) FROM chat_usage")).value(0).toInt(), 0);
    // With the trigger gone the same kind of write has to succeed, which shows that the failure
    // left no open transaction or broken statement behind.
    execOnFile(path(), {QStringLiteral("DROP TRIGGER refuse")});
    UserChatGPTPair later = makePair(QStringLiteral("later"));
    if (longValue)
        later.gpt = longText;
    QVERIFY(m_stack->insertChatPair(later, bot->id).ok());
    QCOMPARE(m_stack->bot(bot->id)->conversationPairs->first().gpt, later.gpt);
}

void TstCoreDataStack::changeSignalAfterCommit()
{
    QSignalSpy spy(m_stack.get(), &CoreDataStack::changed);
    auto bot = m_stack->insertBot(makeBot(QStringLiteral("s")), BotType::conversaion());
    QCOMPARE(spy.size(), 1);
    // Tests one flag only, so an insert may announce other changes with it. The exchange below is
    // compared exactly and must announce nothing but itself.
    QVERIFY(spy.at(0).at(0).value<CoreDataStack::Changes>() & CoreDataStack::BotsChanged);
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("p")), bot->id).ok());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).value<CoreDataStack::Changes>(),
        CoreDataStack::Changes(CoreDataStack::ChatPairsChanged));
    // A bot that was never stored makes the update fail, and the count of signals has to stay
    // where it was.
    QVERIFY(!m_stack->updateBot(makeBot(QStringLiteral("never stored"))).ok());
    QCOMPARE(spy.size(), 2);
}

void TstCoreDataStack::joinedWritesCommitTogether_data()
{
    QTest::addColumn<QString>("then");
    // The number of exchanges that the file must hold once the row's own steps are done, before
    // the later change adds one more.
    QTest::addColumn<int>("pairs");
    QTest::newRow("the next change commits both") << QStringLiteral("question") << 1;
    QTest::newRow("a refused next change leaves the first stored")
        << QStringLiteral("refused question") << 0;
    QTest::newRow("joined again: the two changes after it commit with it")
        << QStringLiteral("joined again") << 2;
    QTest::newRow("no next change: committed by the event loop") << QStringLiteral("wait") << 0;
    QTest::newRow("no next change: committed at the close") << QStringLiteral("close") << 0;
}

// What another reader of the file sees: the joined change alone is never there, and it is never
// lost for the lack of a change after it.
void TstCoreDataStack::joinedWritesCommitTogether()
{
    QFETCH(QString, then);
    QFETCH(int, pairs);
    // Opens its own view of the file, so it sees committed rows only. The store's own reads also
    // see what is still waiting in its open transaction.
    const auto countOnFile = [this](const char *table) {
        return rowOnFile(
            path(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .value(0)
            .toInt();
    };
    // Has to come before the joined insert. That one keeps a write transaction open, and SQLite
    // allows a single writer at a time, so another connection could not create the trigger then.
    if (then == QLatin1String("refused question"))
        execOnFile(path(),
            {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON chat_pair"
                            " BEGIN SELECT RAISE(ABORT, 'disk full'); END")});
    m_stack->joinNextWrite();
    const auto bot = m_stack->insertBot(makeBot(QStringLiteral("joined")), BotType::conversaion());
    QVERIFY(bot.ok());
    // The file shows no bot while the store itself, on the next line, already finds it: the insert
    // succeeded but is not committed.
    QCOMPARE(countOnFile("bot"), 0);
    QCOMPARE(m_stack->fetchBots(BotFetchRequest {})->size(), 1);
    // Matches both "question" and "refused question". In the second the exchange fails, yet the
    // bot has to be in the file, so the failure undoes its own change and not the one it was
    // joined to.
    if (then.endsWith(QLatin1String("question"))) {
        const auto pair = m_stack->insertChatPair(makePair(QStringLiteral("q")), bot->id);
        QCOMPARE(pair.ok(), pairs == 1);
        QCOMPARE(countOnFile("bot"), 1);
    } else if (then == QLatin1String("joined again")) {
        // Asks again before the next write, so the bot and the first exchange stay uncommitted
        // together until the second exchange commits all three.
        m_stack->joinNextWrite();
        QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("q")), bot->id).ok());
        QCOMPARE(countOnFile("bot"), 0);
        QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("a")), bot->id).ok());
        QCOMPARE(countOnFile("bot"), 1);
    } else if (then == QLatin1String("wait")) {
        // Spins the event loop until the count is right or its time runs out. A plain comparison
        // would never give the store's deferred commit a chance to run.
        QTRY_COMPARE(countOnFile("bot"), 1);
    } else {
        // The close has to commit what is waiting. There is no store left for the checks below,
        // which is why this branch returns.
        m_stack.reset();
        QCOMPARE(countOnFile("bot"), 1);
        return;
    }
    QCOMPARE(countOnFile("chat_pair"), pairs);
    // Later changes commit on their own again.
    if (then == QLatin1String("refused question"))
        execOnFile(path(), {QStringLiteral("DROP TRIGGER refuse")});
    // No join was asked for this time, so the change must be in the file as soon as the call
    // returns.
    QVERIFY(m_stack->insertChatPair(makePair(QStringLiteral("later")), bot->id).ok());
    QCOMPARE(countOnFile("chat_pair"), pairs + 1);
}

void TstCoreDataStack::callsOffTheStoreThreadAreRefused()
{
    // The worker only records its errors and the main thread checks them, since a failed QVERIFY
    // inside the lambda would leave the lambda and not the test.
    std::optional<StoreError> insertError, readError;
    QThread *thread = QThread::create([&] {
        auto inserted
            = m_stack->insertBot(makeBot(QStringLiteral("from a worker")), BotType::conversaion());
        if (!inserted)
            insertError = inserted.error();
        auto read = m_stack->fetchBots(BotFetchRequest {});
        if (!read)
            readError = read.error();
    });
    thread->start();
    // Waits for the worker to end before its results are read, so the two threads never touch the
    // optionals or the store at the same time.
    QVERIFY(thread->wait(5000));
    delete thread;
    QVERIFY(insertError && readError);
    QCOMPARE(insertError->kind, StoreError::Kind::Unavailable);
    // Back on the store's thread the calls work again, and the refused insert has left no bot.
    QVERIFY(m_stack->fetchBots(BotFetchRequest {})->isEmpty());
}

// Supplies main() with a QCoreApplication and no GUI, which is enough for the event loop that the
// deferred commit needs.
QTEST_GUILESS_MAIN(TstCoreDataStack)
#include "tst_core_data_stack.moc"
