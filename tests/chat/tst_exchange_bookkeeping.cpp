// The steps that close an exchange: estimates, usage sources, chunk text, failure texts,
// the answer-token allowance and the picture size.
#include "chat/exchange_bookkeeping.h"
#include "chat/gpt3_tokenizer.h"
#include "chat/image_attachment.h"
#include "chat/message_list_model.h"

#include <QJsonDocument>
#include <QTest>
#include <limits>

using namespace quillora;
using namespace quillora::exchange;

// The data tables below use these types as columns, and Qt Test passes column values through its
// meta-type system.
Q_DECLARE_METATYPE(std::optional<Usage>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(HeaderList)

namespace {

// The wanted header stands second, behind an unrelated one, so it has to be found by its name and
// not by its place. The value goes in as it is, which lets a row pass broken JSON.
HeaderList tokens(const QByteArray &value)
{
    return {{"Content-Type", "text/event-stream"}, {"X-Quillora-Tokens", value}};
}

// Each part can be unset, which differs from empty: a call with empty arguments reads "f:", one
// with unset arguments reads just "g".
ChatMessage::FunctionCall call(std::optional<QString> name, std::optional<QString> arguments)
{
    return ChatMessage::FunctionCall {std::move(name), std::move(arguments)};
}

} // namespace

// The tests share no state. Each makes its own tokenizer, tally and row, so one can be run alone
// or moved.
class TstExchangeBookkeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void promptEstimate_data();
    void promptEstimate();
    void fragmentText_data();
    void fragmentText();
    void tokensHeader_data();
    void tokensHeader();
    void usageSources_data();
    void usageSources();
    void coreUsage();
    void providerNames_data();
    void providerNames();
    void failureTexts_data();
    void failureTexts();
    void answerTokens_data();
    void answerTokens();
    void messageTokensCountImagesAndFraming();
    void pictureSize_data();
    void pictureSize();
    void tallyOfAStreamedAnswer_data();
    void tallyOfAStreamedAnswer();
    void tallyParsesByTimeOrLength();
    void tallyShowsLongTailOnceParsed();
    void tallyKeepsOneCopyOfAFinishedAnswer();
    void tallyKeepsLittleRoomInALongAnswer();
    void tallyOfAWholeAnswer();
};

void TstExchangeBookkeeping::promptEstimate_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<qint64>("expected");
    // "hello world" is two tokens: 2 × 1.3 = 2.6, cut to 2.
    QTest::newRow("no text gives zeros") << std::optional<QString>() << qint64(0);
    QTest::newRow("empty text") << std::optional<QString>(QString()) << qint64(0);
    QTest::newRow("two tokens cut down")
        << std::optional<QString>(QStringLiteral("hello world")) << qint64(2);
    // The factor is applied to the whole count before the fraction is cut: 10 × 1.3 = 13. Cutting
    // token by token would give 10.
    QTest::newRow("ten tokens") << std::optional<QString>(QStringLiteral("a a a a a a a a a a"))
                                << qint64(13);
}

void TstExchangeBookkeeping::promptEstimate()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(qint64, expected);
    Gpt3Tokenizer tokenizer;
    // The estimate is made before there is an answer, so the completion count is 0 and the total
    // equals the prompt count. completeUsage adds the answer's share later.
    QCOMPARE(estimatePromptUsage(text, tokenizer), (Usage {expected, 0, expected}));
}

void TstExchangeBookkeeping::fragmentText_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<QList<ChatMessage::FunctionCall>>>("calls");
    QTest::addColumn<std::optional<QString>>("expected");
    using Calls = std::optional<QList<ChatMessage::FunctionCall>>;
    using Text = std::optional<QString>;
    QTest::newRow("text wins") << Text("Hel") << Calls(QList {call("f", "{}")}) << Text("Hel");
    // Unset text stays unset, while the empty text in the next row stays empty. The two must not
    // be merged, because a completion chunk without choices has no text at all.
    QTest::newRow("completion chunk without text") << Text() << Calls() << Text();
    QTest::newRow("chat chunk without text or calls")
        << Text(QString()) << Calls(QList<ChatMessage::FunctionCall> {}) << Text(QString());
    // A colon joins name and arguments, and a semicolon joins the calls. When one part is unset
    // its colon goes too, so the second call adds only "more".
    QTest::newRow("name and arguments, then arguments only")
        << Text(QString()) << Calls(QList {call("search", "{\"q\":1}"), call(std::nullopt, "more")})
        << Text("search:{\"q\":1};more");
    QTest::newRow("name with empty arguments")
        << Text(QString()) << Calls(QList {call("f", "")}) << Text("f:");
    // The skipped call leaves no semicolon behind, so the result is "g" and not ";g".
    QTest::newRow("a call with neither is skipped")
        << Text(QString())
        << Calls(QList {call(std::nullopt, std::nullopt), call("g", std::nullopt)}) << Text("g");
}

void TstExchangeBookkeeping::fragmentText()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<QList<ChatMessage::FunctionCall>>, calls);
    QFETCH(std::optional<QString>, expected);
    StreamText chunk;
    chunk.text = text;
    chunk.functionCalls = calls;
    // The namespace is written out because the test method of the same name would otherwise be
    // found first.
    QCOMPARE(exchange::fragmentText(chunk), expected);
}

// The header is read as a whole or not at all. Text or a fraction in one member fails it, even in
// a member that is not a count, but a missing count is taken as 0. An empty object is therefore a
// valid reading of zeros, which is different from no reading.
void TstExchangeBookkeeping::tokensHeader_data()
{
    QTest::addColumn<HeaderList>("headers");
    QTest::addColumn<std::optional<Usage>>("expected");
    QTest::newRow("three counts") << tokens(
        R"({"promptTokens":10,"completionTokens":5,"totalTokens":15})")
                                  << std::optional(Usage {10, 5, 15});
    QTest::newRow("empty object gives zeros") << tokens("{}") << std::optional(Usage {});
    QTest::newRow("a count as text fails the header")
        << tokens(R"({"promptTokens":10,"completionTokens":5,"totalTokens":"15"})")
        << std::optional<Usage>();
    QTest::newRow("a fraction fails the header")
        << tokens(R"({"promptTokens":10,"completionTokens":5,"totalTokens":15.5})")
        << std::optional<Usage>();
    QTest::newRow("an unrelated member that is no number fails it too")
        << tokens(R"({"promptTokens":1,"note":"x"})") << std::optional<Usage>();
    QTest::newRow("not JSON") << tokens("15") << std::optional<Usage>();
    QTest::newRow("missing") << HeaderList {{"x-other", "1"}} << std::optional<Usage>();
}

void TstExchangeBookkeeping::tokensHeader()
{
    QFETCH(HeaderList, headers);
    QFETCH(std::optional<Usage>, expected);
    QCOMPARE(exchange::tokensHeader(headers), expected);
}

// Three sources are tried in order: the usage the answer brought, then the header, then an
// estimate of the reply. fromAnswer says that the first was there and shuts out the other two.
void TstExchangeBookkeeping::usageSources_data()
{
    QTest::addColumn<Usage>("before");
    QTest::addColumn<bool>("fromAnswer");
    QTest::addColumn<std::optional<HeaderList>>("headers");
    QTest::addColumn<Usage>("expected");
    // The reply "hello world" estimates to 2 completion tokens.
    const Usage estimate {13, 0, 13};
    const Usage reported {7, 3, 10};
    QTest::newRow("answer usage stays, header ignored")
        << reported << true
        << std::optional(tokens(R"({"promptTokens":1,"completionTokens":1,"totalTokens":2})"))
        << reported;
    QTest::newRow("answer usage is never replaced by an estimate")
        << reported << true << std::optional<HeaderList>() << reported;
    // The header's numbers replace all three counts: the 13 estimated for the prompt gives way to
    // 1 instead of being kept or added.
    QTest::newRow("header replaces the estimate")
        << estimate << false
        << std::optional(tokens(R"({"promptTokens":1,"completionTokens":1,"totalTokens":2})"))
        << Usage {1, 1, 2};
    // A header that can't be read counts as a missing one. The prompt's 13 stays and the reply's 2
    // are added to it, so the total is 13 + 2 = 15.
    QTest::newRow("unreadable header falls back to the estimate")
        << estimate << false << std::optional(tokens("nope")) << Usage {13, 2, 15};
    QTest::newRow("no headers: estimate")
        << estimate << false << std::optional<HeaderList>() << Usage {13, 2, 15};
}

void TstExchangeBookkeeping::usageSources()
{
    QFETCH(Usage, before);
    QFETCH(bool, fromAnswer);
    QFETCH(std::optional<HeaderList>, headers);
    QFETCH(Usage, expected);
    Gpt3Tokenizer tokenizer;
    std::optional<Usage> usage = before;
    completeUsage(usage, fromAnswer, headers, {u"hello world"}, tokenizer);
    QCOMPARE(usage, std::optional(expected));

    // Without a usage to start from none is made up. This holds for each row, including those with
    // a readable header.
    std::optional<Usage> none;
    completeUsage(none, fromAnswer, headers, {u"hello world"}, tokenizer);
    QVERIFY(!none);
}

// No usage gives no record, but a usage of zeros does give one, as the calls further down rely on.
void TstExchangeBookkeeping::coreUsage()
{
    QVERIFY(!makeCoreUsage(std::nullopt, QStringLiteral("gpt-4")));
    const auto named = makeCoreUsage(Usage {1, 2, 3}, QStringLiteral("gpt-4"));
    QVERIFY(named);
    QCOMPARE(named->modelName, std::optional<QString>("gpt-4"));
    QCOMPARE(named->id.kind(), WrappedID::Kind::Uuid);
    QCOMPARE((QList<qint64> {named->promptTokens, named->completionTokens, named->totalTokens}),
        (QList<qint64> {1, 2, 3}));
    // A missing model name is filled in, so the record still names a model.
    QCOMPARE(
        makeCoreUsage(Usage {}, std::nullopt)->modelName, std::optional<QString>("gpt-3.5-turbo"));
    // The id is made anew on each call, so two records with equal counts stay two records.
    QVERIFY(makeCoreUsage(Usage {}, std::nullopt)->id != makeCoreUsage(Usage {}, std::nullopt)->id);
}

// Only the word itself is taken out and the blanks around it stay: three names with two blanks
// between them leave exactly those two blanks. The result is not trimmed either, hence the leading
// blank in the first row.
void TstExchangeBookkeeping::providerNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading word keeps its space") << "Azure quota exceeded"
                                                  << " quota exceeded";
    QTest::newRow("any letter case") << "aZURE AZURE azure"
                                     << "  ";
    // This spelling is the one that is matched. The usual one is left alone, as the next row
    // shows.
    QTest::newRow("the odd spelling") << "MiscrSoft down"
                                      << " down";
    QTest::newRow("Microsoft stays") << "Microsoft down"
                                     << "Microsoft down";
    QTest::newRow("nothing to remove") << "rate limited"
                                       << "rate limited";
}

void TstExchangeBookkeeping::providerNames()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(stripProviderNames(text), expected);
}

// The text is taken from the error body when that has one, so " key invalid" wins over the message
// "401"; otherwise the message is shown. If both are empty, a fixed phrase chosen by the kind is
// used. A cancelled exchange shows its own phrase and ignores the message "aborted".
void TstExchangeBookkeeping::failureTexts_data()
{
    using Kind = ModelApiError::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("signIn");
    QTest::newRow("cancelled") << int(Kind::Cancelled) << QByteArray() << "aborted"
                               << "回复取消" << false;
    QTest::newRow("API error body")
        << int(Kind::HttpStatus)
        << QByteArray(R"({"error":{"message":"Azure key invalid","type":"x"}})") << "401"
        << " key invalid" << false;
    // The words are those of the next row, but they stand in a nested error object. Only the flat
    // form with "success" may ask the user to sign in.
    QTest::newRow("API error mentioning sign-in opens nothing")
        << int(Kind::HttpStatus) << QByteArray(R"({"error":{"message":"未登录"}})") << ""
        << "未登录" << false;
    QTest::newRow("relay error text")
        << int(Kind::HttpStatus) << QByteArray(R"({"success":false,"error":"未登录"})") << ""
        << "未登录" << true;
    // The sign-in words are looked for inside the text, so a longer sentence that contains them
    // counts as well.
    QTest::newRow("relay error in data")
        << int(Kind::ErrorBody) << QByteArray(R"({"success":false,"data":"请先登录：未登录用户"})")
        << ""
        << "请先登录：未登录用户" << true;
    QTest::newRow("relay error without text reads as a failure")
        << int(Kind::HttpStatus) << QByteArray(R"({"success":false,"status":500})") << ""
        << "请求失败" << false;
    QTest::newRow("transport phrase") << int(Kind::Network) << QByteArray() << "Connection refused"
                                      << "Connection refused" << false;
    QTest::newRow("plain text rest") << int(Kind::PlainText) << QByteArray() << "upstream says no"
                                     << "upstream says no" << false;
    // The two fallback phrases differ: an empty plain text reads as stopped by the user, while an
    // empty timeout in the next row reads as a failed request.
    QTest::newRow("empty plain text") << int(Kind::PlainText) << QByteArray() << ""
                                      << "用户取消" << false;
    QTest::newRow("failure without text") << int(Kind::Timeout) << QByteArray() << ""
                                          << "请求失败" << false;
}

void TstExchangeBookkeeping::failureTexts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QFETCH(bool, signIn);
    // An empty body is not parsed at all; it stands for a failure that came without one and gives
    // a default ErrorBody.
    const ErrorBody errorBody
        = body.isEmpty() ? ErrorBody {} : readErrorBody(QJsonDocument::fromJson(body).object());
    // The kind passes through the table as an int and is turned back into the enum here.
    const FailureText text
        = failureText(ModelApiError(ModelApiError::Kind(kind), message, 0, errorBody));
    QCOMPARE(text.text, expected);
    QCOMPARE(text.wantsSignIn, signIn);
}

// The allowance is the limit less the prompt, but only from 16 tokens up: 4096 - 4080 = 16 is
// given, 4096 - 4081 = 15 is not. A prompt longer than the limit and a limit of 0 also give no
// value, never a negative number.
void TstExchangeBookkeeping::answerTokens_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("prompt");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("room left") << qint64(4096) << qint64(96) << std::optional<qint64>(4000);
    QTest::newRow("just enough") << qint64(4096) << qint64(4080) << std::optional<qint64>(16);
    QTest::newRow("too little is left out")
        << qint64(4096) << qint64(4081) << std::optional<qint64>();
    QTest::newRow("longer than the model is left out")
        << qint64(4096) << qint64(9000) << std::optional<qint64>();
    QTest::newRow("no limit known") << qint64(0) << qint64(10) << std::optional<qint64>();
}

void TstExchangeBookkeeping::answerTokens()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, prompt);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(maxAnswerTokens(limit, prompt), expected);
}

void TstExchangeBookkeeping::messageTokensCountImagesAndFraming()
{
    Gpt3Tokenizer tokenizer;
    const QList<ChatMessage> text {
        ChatMessage(ChatMessage::Role::user, QStringLiteral("hello world"))};
    // The text itself is 2 tokens; the 3 and the 4 are framing around it.
    QCOMPARE(messageTokens(text, tokenizer), qint64(3 + 4 + 2));
    const QList<ChatMessage> withImages {ChatMessage(ChatMessage::Role::user,
        QList {ChatMessage::Content::text(QStringLiteral("hello world")),
            ChatMessage::Content::imageUrl({QStringLiteral("https://img/1"), std::nullopt}),
            ChatMessage::Content::imageUrl({QStringLiteral("https://img/2"), std::nullopt})})};
    // Each image adds a flat 765 to the 9 tokens of the text message, so two images make 9 + 1530
    // = 1539.
    QCOMPARE(messageTokens(withImages, tokenizer), qint64(3 + 4 + 2 + 2 * 765));
    // Characters are not tokens: a long Chinese text costs far more than its length suggests.
    const QString chinese(200, QChar(0x4F60));
    QVERIFY(messageTokens({ChatMessage(ChatMessage::Role::user, chinese)}, tokenizer) > 200);
}

// The picture is shrunk until it just covers a square of 512, so the larger of the two ratios
// counts. For 600 × 1800 these are 512/600 and 512/1800; the first gives 512 × 1536. The smaller
// one would leave the width far below 512.
void TstExchangeBookkeeping::pictureSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide") << QSize(2048, 1024) << QSize(1024, 512);
    QTest::newRow("tall") << QSize(600, 1800) << QSize(512, 1536);
    QTest::newRow("square") << QSize(1000, 1000) << QSize(512, 512);
    // Pictures are not enlarged. Covering the square would take a factor of 512/400 = 1.28, so the
    // size stays, although 900 is more than 512.
    QTest::newRow("inside the box keeps its size") << QSize(400, 900) << QSize(400, 900);
}

void TstExchangeBookkeeping::pictureSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    QCOMPARE(attachment::aspectFillSize(size), expected);
}

namespace {

// The default model "m" differs from the "fallback" given to the tally, so a test can tell which
// of the two names was kept.
StreamText piece(const QString &text, const QString &model = QStringLiteral("m"))
{
    StreamText chunk;
    chunk.model = model;
    chunk.text = text;
    return chunk;
}

} // namespace

// textChanged has one entry for each piece that is taken. A list shorter than the pieces says that
// the next piece is refused.
void TstExchangeBookkeeping::tallyOfAStreamedAnswer_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<qsizetype>("maxLength");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<bool>>("textChanged"); // per piece
    QTest::addColumn<bool>("tooLong");
    // Blanks at the start are dropped for good, but a blank at the end is only held back. The
    // third piece changes nothing on screen, and its blank appears once "world" follows it.
    QTest::newRow("trimmed at both ends as it grows")
        << QStringList {" ", " Hello", " ", "world \n", "!"} << kMaxAnswerLength
        << QStringLiteral("Hello world \n!") << QList<bool> {false, true, false, true, true}
        << false;
    QTest::newRow("blanks at the end are not shown")
        << QStringList {"a", "  \n"} << kMaxAnswerLength << QStringLiteral("a")
        << QList<bool> {true, false} << false;
    // "Hello" is 5 long and " wor" would make 9, over the limit of 8. The whole piece is refused
    // and not cut to fit.
    QTest::newRow("the piece past the limit is left out")
        << QStringList {"Hello", " wor", "ld"} << qsizetype(8) << QStringLiteral("Hello")
        << QList<bool> {true} << true;
    // Four blanks and "ab" make 6, which is just allowed. "c" would be the seventh character,
    // although only two are shown.
    QTest::newRow("the limit counts blanks too")
        << QStringList {"    ", "ab", "c"} << qsizetype(6) << QStringLiteral("ab")
        << QList<bool> {false, true} << true;
}

void TstExchangeBookkeeping::tallyOfAStreamedAnswer()
{
    QFETCH(QStringList, pieces);
    QFETCH(qsizetype, maxLength);
    QFETCH(QString, shown);
    QFETCH(QList<bool>, textChanged);
    QFETCH(bool, tooLong);
    Tally tally(Usage {10, 0, 10}, QStringLiteral("fallback"), kMarkdownIntervalMs, maxLength);
    MessageRow row;
    QString received;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // A RowEdit gathers the roles changed through it, so each piece needs a new one to show
        // its own changes only.
        RowEdit edit(row);
        const bool taken = tally.addStreamed(piece(pieces.at(i)), edit);
        // A refused piece must leave the row alone and name no role. The loop ends there, as the
        // pieces after it are not meant to be sent.
        if (i >= textChanged.size()) {
            QVERIFY(!taken);
            QVERIFY(edit.roles().isEmpty());
            break;
        }
        QVERIFY(taken);
        received += pieces.at(i);
        QCOMPARE(edit.roles().contains(MessageListModel::ResponseTextRole), textChanged.at(i));
        // The row's text is also its display text, so both roles have to be named together or one
        // of them would show an old value.
        QCOMPARE(edit.roles().contains(Qt::DisplayRole), textChanged.at(i));
    }
    QCOMPARE(row.responseText, shown);
    QCOMPARE(tally.tooLong(), tooLong);
    QCOMPARE(tally.modelName(), std::optional<QString>("m"));

    // The estimate counts the answer as it came, not as it is shown.
    Gpt3Tokenizer tokenizer;
    QVERIFY(!tally.complete(row.responseText, std::nullopt, true, tokenizer));
    QCOMPARE(tally.usage()->completionTokens,
        qint64(double(tokenizer.count(received)) * kEstimateFactor));
    // The shown text is already in the row, so finishing names the Markdown role but not the text
    // role. Naming the text again would report a change that did not happen.
    RowEdit finish(row);
    tally.finishAnswered(finish, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    QCOMPARE(row.returnSuccess, std::optional(true));
    QVERIFY(row.markdownContent == MarkdownContent::parse(shown));
    QVERIFY(finish.roles().contains(MessageListModel::MarkdownRole));
    QVERIFY(!finish.roles().contains(MessageListModel::ResponseTextRole));
}

// A long code block still arriving is parsed off the window's thread: the row gets its blocks
// when they are ready, without waiting for another chunk, and the end shows the whole answer.
void TstExchangeBookkeeping::tallyShowsLongTailOnceParsed()
{
    // With an interval of 0 a parse is due at each piece, so the blocks can be late only because
    // of the work itself and not because of the clock.
    Tally tally(std::nullopt, std::nullopt, 0);
    MessageRow row;
    int ready = 0;
    bool ended = false;
    QList<int> lateRoles;
    // Called when a parse is ready, which may be between two pieces. It therefore opens an edit of
    // its own, and takeMarkdown moves the blocks into the row. Roles are noted only after the end,
    // where none are expected.
    tally.setMarkdownReady([&] {
        ++ready;
        RowEdit edit(row);
        tally.takeMarkdown(edit);
        if (ended)
            lateRoles << edit.roles();
    });
    // The code block is left open, so all 200,000 characters belong to a block that can still
    // grow.
    const QString answer = QStringLiteral("Code:\n\n```js\n") + QString(200'000, u'x');
    RowEdit first(row);
    QVERIFY(tally.addStreamed(piece(answer), first));
    // Until the worker is done the row shows the blocks it had: none yet.
    QVERIFY(!row.markdownContent || row.markdownContent->isEmpty());
    // This runs the event loop while it waits, and the ready callback needs that to be delivered
    // to this thread.
    QTRY_VERIFY(ready > 0);
    QVERIFY(row.markdownContent);
    QVERIFY(*row.markdownContent == MarkdownContent::parse(answer));

    RowEdit last(row);
    QVERIFY(tally.addStreamed(piece(QStringLiteral("\n```\n")), last));
    RowEdit finish(row);
    tally.finishAnswered(finish, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    QVERIFY(*row.markdownContent == MarkdownContent::parse(row.responseText));
    // Set only after finishAnswered, so that a parse arriving from here on would leave its roles
    // in lateRoles.
    ended = true;
    // The last chunk only closed the open code block: it was read at once, with no word
    // from the worker, late or not.
    QCoreApplication::processEvents();
    QCOMPARE(ready, 1);
    QVERIFY(lateRoles.isEmpty());
    QVERIFY(*row.markdownContent == MarkdownContent::parse(row.responseText));
}

// An answer whose blocks share its text ends holding that text once: settling the row copies
// no text its blocks share, so the row's blocks and its text stay one storage.
void TstExchangeBookkeeping::tallyKeepsOneCopyOfAFinishedAnswer()
{
    // The largest interval rules out parsing by time. Each piece is exactly kMarkdownStepLength
    // long, so each is parsed because of its length.
    Tally tally(std::nullopt, std::nullopt, std::numeric_limits<qint64>::max());
    MessageRow row;
    // Each piece is parsed as it comes, so the last parse saw the whole answer.
    const QString answer = QString(3 * kMarkdownStepLength - 5, u'>') + QStringLiteral(" deep");
    // The text is made to measure: the 5 characters of " deep" fill up the 5 left out before,
    // giving exactly three steps. sliced therefore does not reach past the end.
    for (qsizetype at = 0; at < answer.size(); at += kMarkdownStepLength) {
        RowEdit edit(row);
        QVERIFY(tally.addStreamed(piece(answer.sliced(at, kMarkdownStepLength)), edit));
        QVERIFY(edit.roles().contains(MessageListModel::MarkdownRole));
    }
    RowEdit settled(row);
    // Both closing steps run before the storage is compared, since a copy made in either of them
    // would show up there.
    tally.settle(settled);
    RowEdit finish(row);
    tally.finishAnswered(finish, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    QCOMPARE(row.responseText, answer);
    QVERIFY(row.markdownContent);
    QVERIFY(*row.markdownContent == MarkdownContent::parse(row.responseText));
    QCOMPARE(row.markdownContent->blockCount(), 1);
    const MarkdownBlock &block = row.markdownContent->block(0);
    QVERIFY(block.asWritten);
    // Compares addresses, not characters. The block's text must begin inside the row's own text at
    // its source position; an equal copy elsewhere would fail.
    QCOMPARE(block.code.constData(), row.responseText.constData() + block.sourceStart);
}

// A long answer's text grows by little more than it fills: Qt's doubling would hold nearly
// twice a 2.5 MB answer while it streams.
void TstExchangeBookkeeping::tallyKeepsLittleRoomInALongAnswer()
{
    // The last argument lifts the length limit, so no piece is refused however large the constants
    // are.
    Tally tally(
        std::nullopt, std::nullopt, kMarkdownIntervalMs, std::numeric_limits<qint64>::max());
    // Only the growth of the text is measured here, so the Markdown work is switched off.
    tally.setParsesMarkdown(false);
    MessageRow row;
    const QString paragraph = QStringLiteral("Step %1 explains why.\n\n");
    QString answer;
    for (int i = 0; answer.size() < 5 * kSteadyGrowthFrom / 2; ++i)
        answer += paragraph.arg(i);
    // Takes off the last paragraph's two line breaks. Blanks at the end are not shown, so with
    // them the final comparison could not hold.
    answer.chop(2);
    // The answer is no multiple of the step by design, so the last piece is cut to what is left;
    // sliced must not be asked for more than there is.
    for (qsizetype at = 0; at < answer.size(); at += kMarkdownStepLength) {
        RowEdit edit(row);
        QVERIFY(tally.addStreamed(
            piece(answer.sliced(at, std::min(kMarkdownStepLength, answer.size() - at))), edit));
        const QString &text = row.responseText;
        // Short texts may grow as they like. Above the threshold the spare room is at most an
        // eighth plus 8: a text of 1,600,000 characters may hold 1,800,008.
        if (text.size() > kSteadyGrowthFrom)
            QVERIFY2(text.capacity() <= text.size() + text.size() / 8 + 8,
                qPrintable(u"%1 held for %2"_qs.arg(text.capacity()).arg(text.size())));
    }
    QCOMPARE(row.responseText, answer);
}

void TstExchangeBookkeeping::tallyParsesByTimeOrLength()
{
    // No time is ever due: only the amount of new text makes the Markdown parsed again.
    Tally tally(std::nullopt, std::nullopt, std::numeric_limits<qint64>::max());
    MessageRow row;
    RowEdit small(row);
    // The row gets this text at once, but it is shorter than a step, so its Markdown is not read
    // yet.
    QVERIFY(tally.addStreamed(piece(QStringLiteral("# 标题\n\n")), small));
    QVERIFY(!small.roles().contains(MessageListModel::MarkdownRole));
    QVERIFY(!row.markdownContent);
    RowEdit large(row);
    QVERIFY(tally.addStreamed(piece(QString(kMarkdownStepLength, u'x')), large));
    QVERIFY(large.roles().contains(MessageListModel::MarkdownRole));
    // The heading from the first piece and the paragraph from the second: text held back earlier
    // is included in the later parse.
    QCOMPARE(row.markdownContent->blockCount(), 2);
    // Nothing new in a chunk without text: no role named.
    RowEdit empty(row);
    // An empty piece is still taken. False would mean that the limit was reached, not that nothing
    // changed.
    QVERIFY(tally.addStreamed(piece(QString()), empty));
    QVERIFY(empty.roles().isEmpty());

    // An answer that brought no text fails with its finish reasons.
    Tally none(std::nullopt, std::nullopt);
    MessageRow blank;
    RowEdit edit(blank);
    // Two blanks are trimmed to nothing, so the answer counts as empty and the finish reason
    // becomes the text of the failure.
    StreamText stop = piece(QStringLiteral("  "));
    stop.finishReason = QStringLiteral("length");
    QVERIFY(none.addStreamed(stop, edit));
    Gpt3Tokenizer tokenizer;
    const std::optional<FailureText> failure
        = none.complete(blank.responseText, std::nullopt, true, tokenizer);
    QVERIFY(failure);
    QCOMPARE(failure->text, QStringLiteral("length"));
}

void TstExchangeBookkeeping::tallyOfAWholeAnswer()
{
    // The usage given at the start gives way to the reported ones and is not added to them: 3 + 1,
    // 4 + 1 and 7 + 2 make 4, 5 and 9. Adding it as well would give 5, 6 and 11.
    Tally tally(Usage {1, 1, 2}, QStringLiteral("fallback"));
    QList<QJsonObject> users;
    // The sink is called for an answer that brings a user record. Only the first of the two does,
    // hence one entry below.
    tally.setUserSink([&](const QJsonObject &user) { users << user; });
    StreamText first = piece(QStringLiteral(" 一"), QStringLiteral("gpt-4"));
    first.usage = Usage {3, 4, 7};
    first.imageUrls = {QStringLiteral("https://i/1")};
    first.user = QJsonObject {{"id", 1}};
    StreamText second = piece(QStringLiteral("二 "), QStringLiteral("gpt-4o"));
    second.usage = Usage {1, 1, 2};
    second.imageUrls = {QStringLiteral("https://i/2")};
    MessageRow row;
    RowEdit edit(row);
    // The two texts are joined before the ends are trimmed, so the outer blanks go and nothing is
    // put between the parts.
    QVERIFY(tally.addWhole({first, second}, edit));
    QCOMPARE(row.responseText, QStringLiteral("一二"));
    // Usages add up; images gather; the last answer names the model.
    QCOMPARE(tally.usage(), std::optional(Usage {4, 5, 9}));
    QCOMPARE(tally.images(), (QStringList {"https://i/1", "https://i/2"}));
    QCOMPARE(tally.modelName(), std::optional<QString>("gpt-4o"));
    QCOMPARE(users.size(), 1);
    Gpt3Tokenizer tokenizer;
    // The header offers a total of 18, but the answers reported their own usage, so the 9 must
    // still stand afterwards.
    QVERIFY(!tally.complete(row.responseText,
        tokens(R"({"promptTokens":9,"completionTokens":9,"totalTokens":18})"), false, tokenizer));
    QCOMPARE(tally.usage(), std::optional(Usage {4, 5, 9}));

    // A failure keeps the text received so far and puts its reason beside it in responseError.
    // returnSuccess stays unset and does not turn false, so code that reads it has to expect three
    // states.
    RowEdit failed(row);
    tally.finishFailed(
        failed, QStringLiteral("回复取消"), QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    QCOMPARE(row.responseError, std::optional<QString>("回复取消"));
    QCOMPARE(row.responseText, QStringLiteral("一二"));
    QVERIFY(!row.returnSuccess);
}

// No window system is needed, although rows and roles are tested: QCoreApplication is enough for
// the event loop that the worker test waits on.
QTEST_GUILESS_MAIN(TstExchangeBookkeeping)
#include "tst_exchange_bookkeeping.moc"
