// The edit, embedding, moderation, file and image records and requests: their JSON forms, the
// values their requests start from, and the multipart bodies.

#include "modelapi/edit.h"
#include "modelapi/embedding.h"
#include "modelapi/file.h"
#include "modelapi/image.h"
#include "modelapi/moderation.h"
#include "modelapi/stored_request.h"
#include "multipart_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace quillora;
using quillora::test::boundaryOf;
using quillora::test::expectedMultipart;
using quillora::test::ExpectedPart;

// Checks request bodies and answer records with data-driven Qt tests, in which a function ending
// in _data fills a table and its partner runs once for each row. Answers go from a JSON literal
// through decoded, which gives either a record or the key that failed to read. Requests are built
// by make or fromBody, then checked as sent bytes and as the stored form from which they can be
// built again. The fixtures at the top are constant, so rows edit copies of them and the tests
// pass no state to one another. The two declarations here let optional values serve as table
// columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// QJsonObject keeps its keys sorted, so expected texts compared with this output must list theirs
// alphabetically, as in input, model, user, and hold no spaces.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that is not a JSON object gives an empty object, so a broken body shows up as a failed
// comparison and not as an error here.
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Decodes the answer as the server sent it; the text of the failure when it does not decode.
template<class T> std::pair<std::optional<T>, QString> decoded(const QByteArray &json)
{
    // Only a read error becomes a result. Any other exception leaves this function, so it cannot
    // pass for the missing key that a row expects.
    try {
        return {T::fromWire(json), QString()};
    } catch (const JsonReadError &error) {
        // The key may be empty, and the question mark then keeps the failure text from being blank
        // in a test's message.
        return {std::nullopt, error.key().isEmpty() ? QStringLiteral("?") : error.key()};
    }
}

// A request without the header hands an empty value to boundaryOf, so the comparison fails instead
// of an empty optional being dereferenced.
QByteArray headerBoundary(const Request &request)
{
    return boundaryOf(headerValue(request.headers(), "Content-Type").value_or(QByteArray()));
}

using RequestFactory = std::function<std::unique_ptr<Request>()>;

// The function object turns the pointer to R into a pointer to Request, which lets requests of
// unrelated classes share one table.
template<class R> RequestFactory factory()
{
    return [] { return std::make_unique<R>(); };
}

// What a request built without arguments must look like. The row holds a factory and not a
// request, so a run of the test gets an object of its own.
struct DefaultRow
{
    const char *name;
    RequestFactory make;
    ApiMethod method;
    // Empty for the requests that name one file: without an id they have no path at all, not even
    // the common prefix.
    const char *path;
};

// The test finds its row by index, so this one list must serve both the _data function and the
// test. The list is built on the first call and lives until the program ends, which keeps
// references into it valid.
const QList<DefaultRow> &defaultRows()
{
    static const QList<DefaultRow> rows {
        {"edit", factory<CreateEditRequest>(), ApiMethod::Post, "/v1/edits"},
        {"embedding", factory<CreateEmbeddingRequest>(), ApiMethod::Post, "/v1/embeddings"},
        {"moderation", factory<CreateModerationRequest>(), ApiMethod::Post, "/v1/moderations"},
        {"image generation", factory<CreateImageRequest>(), ApiMethod::Post,
            "/v1/images/generations"},
        {"image edit", factory<CreateImageEditRequest>(), ApiMethod::Post, "/v1/images/edits"},
        {"image variation", factory<CreateImageVariationRequest>(), ApiMethod::Post,
            "/v1/images/variations"},
        {"file upload", factory<UploadFileRequest>(), ApiMethod::Post, "/v1/files"},
        {"file list", factory<ListFilesRequest>(), ApiMethod::Get, "/v1/files"},
        {"file retrieve", factory<RetrieveFileRequest>(), ApiMethod::Get, ""},
        {"file content", factory<RetrieveFileContentRequest>(), ApiMethod::Get, ""},
        {"file delete", factory<DeleteFileRequest>(), ApiMethod::Delete, ""},
        // Made from no body at all, they are the default value.
        {"edit from no body",
            [] {
                // fromBody returns a value, from which make_unique builds the heap object that the
                // table's pointer type calls for.
                return std::make_unique<CreateEditRequest>(
                    CreateEditRequest::fromBody(std::nullopt));
            },
            ApiMethod::Post, "/v1/edits"},
        {"embedding from no body",
            [] {
                return std::make_unique<CreateEmbeddingRequest>(
                    CreateEmbeddingRequest::fromBody(std::nullopt));
            },
            ApiMethod::Post, "/v1/embeddings"},
        {"moderation from no body",
            [] {
                return std::make_unique<CreateModerationRequest>(
                    CreateModerationRequest::fromBody(std::nullopt));
            },
            ApiMethod::Post, "/v1/moderations"},
        {"image from no body",
            [] {
                return std::make_unique<CreateImageRequest>(
                    CreateImageRequest::fromBody(std::nullopt));
            },
            ApiMethod::Post, "/v1/images/generations"},
        {"upload from no bytes",
            [] {
                // Upload bodies are ready bytes and not a record, so the missing value here is an
                // optional byte array.
                return std::make_unique<UploadFileRequest>(
                    UploadFileRequest::fromBody(std::nullopt));
            },
            ApiMethod::Post, "/v1/files"},
    };
    return rows;
}

const Moderation::Result::Categories kNoCategory {};

// Writes an object that gives all seven category keys the same raw JSON value. With skip set to
// "self-harm" six keys remain. The text in extra goes in before the closing brace and must bring
// its own leading comma.
QByteArray categories(const char *value, const char *skip = nullptr, const QByteArray &extra = {})
{
    QByteArray out = "{";
    for (const char *key : {"hate", "hate/threatening", "self-harm", "sexual", "sexual/minors",
             "violence", "violence/graphic"}) {
        if (skip && qstrcmp(key, skip) == 0)
            continue;
        // Anything longer than the opening brace means a key was already written. Testing the
        // length and not the loop position keeps the JSON valid even when the first key is the one
        // skipped.
        if (out.size() > 1)
            out += ',';
        out += '"' + QByteArray(key) + "\":" + value;
    }
    return out + extra + "}";
}

// Wraps exactly one result, which is the number moderationAnswer expects to find.
QByteArray moderationJson(const QByteArray &result)
{
    return R"({"id":"modr-1","model":"text-moderation-005","results":[)" + result + "]}";
}

// The key of the scores is a parameter, so a row can spell it in camelCase while the rest of the
// result stays the same.
QByteArray moderationResult(
    const QByteArray &cats, const QByteArray &scores, const char *scoresKey = "category_scores")
{
    return R"({"flagged":false,"categories":)" + cats + ",\"" + scoresKey + "\":" + scores + "}";
}

// Rows derive their variants from this text with replace(), which changes nothing when its pattern
// is not found. Changing the spacing or the key order here could therefore turn a row about a
// missing member back into the whole record.
const QByteArray kFile
    = R"({"id":"file-1","object":"file","bytes":120,"created_at":1000,"filename":"a.jsonl","purpose":"fine-tune","owner":"org"})";

} // namespace

// Qt Test finds these private slots through the meta-object, so a test has to be declared here to
// run. The name ties a table to its test: defaults_data fills the rows of defaults. A slot without
// such a partner, like editBody, runs once.
class TstExtraRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults_data();
    void defaults();

    void editBody();
    void nonFiniteNumbersAreRefused_data();
    void nonFiniteNumbersAreRefused();
    void editAnswer_data();
    void editAnswer();

    void embeddingBody_data();
    void embeddingBody();
    void embeddingAnswer_data();
    void embeddingAnswer();

    void moderationBody_data();
    void moderationBody();
    void moderationAnswer_data();
    void moderationAnswer();
    void moderationScoresAreFloats();

    void fileRecord_data();
    void fileRecord();
    void fileListAndDelete_data();
    void fileListAndDelete();
    void fileIdIsOneSegment_data();
    void fileIdIsOneSegment();

    void imageBody_data();
    void imageBody();
    void imageAnswer_data();
    void imageAnswer();

    void multipartLayout_data();
    void multipartLayout();
    void boundariesAreFreshAndNamedOnce();
    void readyBytes_data();
    void readyBytes();
    void storedMultipartRequestsRoundTrip_data();
    void storedMultipartRequestsRoundTrip();
};

void TstExtraRecords::defaults_data()
{
    QTest::addColumn<int>("row");
    // The index is cast because the value streamed into a row must have exactly the type the
    // column was declared with, and size() counts in qsizetype.
    for (qsizetype i = 0; i < defaultRows().size(); ++i)
        QTest::newRow(defaultRows().at(i).name) << int(i);
}

void TstExtraRecords::defaults()
{
    QFETCH(int, row);
    // A reference is enough, since the list is static and outlives the test.
    const DefaultRow &expected = defaultRows().at(row);
    const std::unique_ptr<Request> request = expected.make();
    QCOMPARE(request->method(), expected.method);
    QCOMPARE(request->path(), QString::fromLatin1(expected.path));
    // The four views of the body must agree that there is none. An empty object or an empty string
    // in one of them would be a body.
    QVERIFY(!request->hasBodyData());
    QVERIFY(!request->encodedBody());
    QVERIFY(!request->jsonBody());
    QVERIFY(!request->storedBody());
    // A request without a body still names its content type, and the GET and DELETE rows are no
    // exception.
    const QByteArray type = headerValue(request->headers(), "Content-Type").value_or(QByteArray());
    // The class decides which type is expected, so the table needs no column for it. For multipart
    // only the prefix is compared, because the boundary after it differs from one object to the
    // next.
    if (dynamic_cast<const MultipartRequest *>(request.get()))
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
    else
        QCOMPARE(type, QByteArray("application/json"));
}

void TstExtraRecords::editBody()
{
    // All six values are given, and the zero temperature shows that a zero is written out and not
    // taken as unset.
    const CreateEditRequest request
        = CreateEditRequest::make(QStringLiteral("text-davinci-edit-001"), QStringLiteral("hi"),
            QStringLiteral("fix"), 1, 0.0, 0.9);
    const QJsonObject wire = parsed(*request.body);
    // Objects are compared member by member, so the order of keys does not matter, and the
    // temperature passed as 0.0 equals the 0 here.
    QCOMPARE(wire,
        (QJsonObject {{"model", "text-davinci-edit-001"}, {"input", "hi"}, {"instruction", "fix"},
            {"n", 1}, {"temperature", 0}, {"top_p", 0.9}}));
    // For a JSON request the body as sent and the JSON body are the same bytes, with no second
    // encoding between them.
    QCOMPARE(*request.jsonBody(), *request.body);
    // The stored form has its own key style: the 0.9 sent under top_p is stored under topP, and
    // the wire spelling must not appear beside it.
    QCOMPARE(request.storedBody()->toObject().value("topP"), QJsonValue(0.9));
    QVERIFY(!request.storedBody()->toObject().contains("top_p"));
    // The stored form reads back to the same body; a missing member is refused.
    const EditRequestBody back = EditRequestBody::fromJson(request.storedBody()->toObject());
    // Compared in the wire style, so the trip covers both spellings: read from topP, written as
    // top_p.
    QCOMPARE(back.toJson(jsonio::KeyStyle::Wire), wire);
    QJsonObject partial = request.storedBody()->toObject();
    // Takes out a member that has an obvious default, to show that reading does not fill it in.
    partial.remove("n");
    QVERIFY_THROWS_EXCEPTION(JsonReadError, EditRequestBody::fromJson(partial));
}

// JSON has no notation for these values, and Qt writes null in their place. Each row pairs one of
// them with a finite number, so the refusal can only come from the one that is not finite.
void TstExtraRecords::nonFiniteNumbersAreRefused_data()
{
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("topP");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("temperature not a number") << std::nan("") << 1.0;
    QTest::newRow("temperature infinite") << inf << 1.0;
    QTest::newRow("top-p minus infinity") << 0.5 << -inf;
}

void TstExtraRecords::nonFiniteNumbersAreRefused()
{
    QFETCH(double, temperature);
    QFETCH(double, topP);
    // The refusal has to come from make itself, before there is a request to send. An exception of
    // another type is not caught here and does not count as the refusal.
    try {
        (void)CreateEditRequest::make(
            QStringLiteral("m"), QStringLiteral("i"), QStringLiteral("x"), 1, temperature, topP);
        QFAIL("a body that cannot be sent made a request");
    } catch (const ModelApiError &error) {
        // The error type is shared by several kinds of failure, so the kind is checked as well.
        QCOMPARE(error.kind(), ModelApiError::Kind::InvalidValue);
    }
}

// A row with a key in the missing column must fail to decode, and its later columns are fillers
// that the test does not reach. A row that decodes must give created as 1000, because the test
// compares with that fixed value.
void TstExtraRecords::editAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("missing"); // empty: decodes
    QTest::addColumn<int>("choices");
    QTest::addColumn<qint64>("completionTokens");

    // The three counts differ, so a reader that mixed them up would not arrive at the expected 7.
    const QByteArray usage
        = R"("usage":{"prompt_tokens":5,"completion_tokens":7,"total_tokens":12})";
    // The trailing "extra" member shows that an unknown key does not stop the reading.
    QTest::newRow("whole") << R"({"object":"edit","created":1000,)" + usage
            + R"(,"choices":[{"text":"fixed","index":0}],"extra":1})"
                           << "" << 1 << qint64(7);
    QTest::newRow("empty choices")
        << R"({"object":"edit","created":1000,)" + usage + R"(,"choices":[]})"
        << "" << 0 << qint64(7);
    // A completion count that is absent reads as 0, unlike a missing usage object, which is an
    // error. The explicit QByteArray is needed because Qt Test stores a bare literal as a QString,
    // which would not match the column.
    QTest::newRow("usage without the completion count") << QByteArray(
        R"({"object":"edit","created":1000,"usage":{"prompt_tokens":5,"total_tokens":5},"choices":[]})")
                                                        << "" << 0 << qint64(0);
    // The fault sits inside an array element, so the failure has to name the inner key and not
    // just "choices".
    QTest::newRow("choice without index")
        << R"({"object":"edit","created":1000,)" + usage + R"(,"choices":[{"text":"fixed"}]})"
        << "index" << 0 << qint64(0);
    QTest::newRow("choice without text")
        << R"({"object":"edit","created":1000,)" + usage + R"(,"choices":[{"index":0}]})"
        << "text" << 0 << qint64(0);
    QTest::newRow("no created") << R"({"object":"edit",)" + usage + R"(,"choices":[]})"
                                << "created" << 0 << qint64(0);
    QTest::newRow("no usage") << QByteArray(R"({"object":"edit","created":1,"choices":[]})")
                              << "usage" << 0 << qint64(0);
    QTest::newRow("no object") << R"({"created":1,)" + usage + R"(,"choices":[]})"
                               << "object" << 0 << qint64(0);
}

void TstExtraRecords::editAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, missing);
    QFETCH(int, choices);
    QFETCH(qint64, completionTokens);
    const auto [edit, failure] = decoded<Edit>(json);
    if (!missing.isEmpty()) {
        QVERIFY(!edit);
        // The expected key is searched for and not compared for equality, so the reported text may
        // hold more than the key alone.
        QVERIFY2(failure.contains(missing), qPrintable(failure));
        return;
    }
    // Has to come before the optional is dereferenced below. On failure it prints the key that did
    // not read.
    QVERIFY2(edit, qPrintable(failure));
    QCOMPARE(edit->choices.size(), choices);
    QCOMPARE(edit->usage.completionTokens, completionTokens);
    // "created" counts seconds, as every answer of the API does.
    QCOMPARE(edit->created, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    // Compared as JSON in the default key style. This shows that reading undoes writing, while the
    // values themselves are checked above.
    QCOMPARE(Edit::fromJson(edit->toJson()).toJson(), edit->toJson());
}

// An absent user and an empty one are different requests: the first leaves the key out, the second
// sends an empty string. The null QString inside a filled optional belongs to the second case.
void TstExtraRecords::embeddingBody_data()
{
    QTest::addColumn<std::optional<QString>>("user");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("no user") << std::optional<QString>()
                             << QByteArray(R"({"input":"hi","model":"text-embedding-ada-002"})");
    QTest::newRow("empty user") << std::optional<QString>(
        QString()) << QByteArray(R"({"input":"hi","model":"text-embedding-ada-002","user":""})");
    QTest::newRow("user") << std::optional<QString>(QStringLiteral(
        "u-1")) << QByteArray(R"({"input":"hi","model":"text-embedding-ada-002","user":"u-1"})");
}

void TstExtraRecords::embeddingBody()
{
    QFETCH(std::optional<QString>, user);
    QFETCH(QByteArray, wire);
    const CreateEmbeddingRequest request = CreateEmbeddingRequest::make(
        QStringLiteral("text-embedding-ada-002"), QStringLiteral("hi"), user);
    // Parsing and writing again puts the body into the sorted, compact form in which the table
    // gives it.
    QCOMPARE(compactJson(parsed(*request.body)), wire);
    // The optional has to come back in the same state. Qt treats a null and an empty string as
    // equal, so the "" read back matches the QString() of the row.
    QCOMPARE(EmbeddingRequestBody::fromJson(request.storedBody()->toObject()).user, user);
}

void TstExtraRecords::embeddingAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QList<qint64>>("indices");
    QTest::addColumn<qint64>("completionTokens");

    // Embedding usage carries no completion count here, so the rows that decode expect 0 for it.
    const QByteArray usage = R"("usage":{"prompt_tokens":3,"total_tokens":3})";
    // The indices arrive as 1, 0 and must stay so: the reader keeps the order of the array and
    // does not sort by index.
    QTest::newRow("two in the order sent") << R"({"object":"list","model":"ada",)" + usage
            + R"(,"data":[{"object":"embedding","embedding":[0.5,-1],"index":1},{"object":"embedding","embedding":[2],"index":0}]})"
                                           << "" << QList<qint64> {1, 0} << qint64(0);
    QTest::newRow("empty data") << R"({"object":"list","model":"ada",)" + usage + R"(,"data":[]})"
                                << "" << QList<qint64> {} << qint64(0);
    QTest::newRow("no model") << R"({"object":"list",)" + usage + R"(,"data":[]})"
                              << "model" << QList<qint64> {} << qint64(0);
    QTest::newRow("no usage") << QByteArray(R"({"object":"list","model":"ada","data":[]})")
                              << "usage" << QList<qint64> {} << qint64(0);
    QTest::newRow("an embedding without index") << R"({"object":"list","model":"ada",)" + usage
            + R"(,"data":[{"object":"embedding","embedding":[1]}]})"
                                                << "index" << QList<qint64> {} << qint64(0);
    // One string among the numbers fails the whole answer. The element is neither skipped nor
    // converted, although "2" would read as a number.
    QTest::newRow("a vector element that is no number")
        << R"({"object":"list","model":"ada",)" + usage
            + R"(,"data":[{"object":"embedding","embedding":[1,"2"],"index":0}]})"
        << "embedding" << QList<qint64> {} << qint64(0);
}

void TstExtraRecords::embeddingAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, missing);
    QFETCH(QList<qint64>, indices);
    QFETCH(qint64, completionTokens);
    const auto [answer, failure] = decoded<CreateEmbeddingResponse>(json);
    if (!missing.isEmpty()) {
        QVERIFY(!answer);
        QVERIFY2(failure.contains(missing), qPrintable(failure));
        return;
    }
    QVERIFY2(answer, qPrintable(failure));
    QList<qint64> got;
    for (const Embedding &e : answer->data)
        got.append(e.index);
    QCOMPARE(got, indices);
    QCOMPARE(answer->usage.completionTokens, completionTokens);
    // The vector is fixed here and not a column, so any further row that decodes with data has to
    // start with the same one. Both numbers are exact as floats.
    if (!answer->data.isEmpty())
        QCOMPARE(answer->data.first().embedding, (QList<float> {0.5f, -1.0f}));
}

// Stored texts that read must be compact with sorted keys, because the test compares the new body
// with them byte for byte. The model text-moderation-005 is fine in an answer but is not one a
// request may ask for.
void TstExtraRecords::moderationBody_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("reads");
    QTest::newRow("stable") << QByteArray(R"({"input":"x","model":"text-moderation-stable"})")
                            << true;
    QTest::newRow("latest") << QByteArray(R"({"input":"x","model":"text-moderation-latest"})")
                            << true;
    QTest::newRow("another model")
        << QByteArray(R"({"input":"x","model":"text-moderation-005"})") << false;
    QTest::newRow("no model") << QByteArray(R"({"input":"x"})") << false;
}

void TstExtraRecords::moderationBody()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, reads);
    try {
        const ModerationRequestBody body = ModerationRequestBody::fromJson(parsed(stored));
        // Reached only when the text was read, so a row that should be refused fails at this line.
        // The catch block below checks the opposite case.
        QVERIFY(reads);
        const CreateModerationRequest request = CreateModerationRequest::fromBody(body);
        // Both members have one-word names, so the stored and the wire spelling are the same and
        // one text serves for both.
        QCOMPARE(compactJson(parsed(*request.body)), stored);
    } catch (const JsonReadError &) {
        QVERIFY(!reads);
    }
    // Does not depend on the row. It ties the enum value to its text on the way out, where the
    // rows above start from the text.
    const CreateModerationRequest stable
        = CreateModerationRequest::make(QStringLiteral("x"), Moderation::Model::stable);
    QCOMPARE(
        parsed(*stable.body).value("model").toString(), QStringLiteral("text-moderation-stable"));
}

void TstExtraRecords::moderationAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("model");

    // A quarter has an exact float value, so the scores can be compared without thinking about
    // rounding.
    const QByteArray scores = categories("0.25");
    QTest::newRow("as the API writes it")
        << moderationJson(moderationResult(categories("false"), scores)) << ""
        << "text-moderation-005";
    // The added harassment member is in both objects, and the test's count of seven categories
    // shows that it is not written again.
    QTest::newRow("further categories are dropped")
        << moderationJson(moderationResult(categories("false", nullptr, R"(,"harassment":true)"),
               categories("0.25", nullptr, R"(,"harassment":0.9)")))
        << ""
        << "text-moderation-005";
    // The scores are accepted under either spelling of their key, while the categories inside keep
    // theirs.
    QTest::newRow("scores under their camelCase key")
        << moderationJson(moderationResult(categories("false"), scores, "categoryScores")) << ""
        << "text-moderation-005";
    QTest::newRow("categories lack violence/graphic")
        << moderationJson(moderationResult(categories("false", "violence/graphic"), scores))
        << "violence/graphic"
        << "";
    QTest::newRow("scores lack self-harm")
        << moderationJson(moderationResult(categories("false"), categories("0.25", "self-harm")))
        << "self-harm"
        << "";
    // A number does not stand in for a boolean: with all seven categories at 0, reading must fail
    // on a key that contains "hate".
    QTest::newRow("a category of another type")
        << moderationJson(moderationResult(categories("0"), scores)) << "hate"
        << "";
    // With neither spelling present, the failure names the camelCase one, although the API itself
    // writes category_scores.
    QTest::newRow("no scores") << moderationJson(
        R"({"flagged":false,"categories":)" + categories("false") + "}")
                               << "categoryScores"
                               << "";
    QTest::newRow("no flagged") << moderationJson(
        R"({"categories":)" + categories("false") + R"(,"category_scores":)" + scores + "}")
                                << "flagged"
                                << "";
    QTest::newRow("no id") << QByteArray(R"({"model":"m","results":[]})") << "id"
                           << "";
}

void TstExtraRecords::moderationAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, missing);
    QFETCH(QString, model);
    const auto [moderation, failure] = decoded<Moderation>(json);
    if (!missing.isEmpty()) {
        QVERIFY(!moderation);
        QVERIFY2(failure.contains(missing), qPrintable(failure));
        return;
    }
    QVERIFY2(moderation, qPrintable(failure));
    QCOMPARE(moderation->model, model);
    // Also guards the call to first() below, which needs a list that is not empty.
    QCOMPARE(moderation->results.size(), 1);
    const Moderation::Result &result = moderation->results.first();
    // These two fields come from keys with a slash, "violence/graphic" and "hate/threatening",
    // which no change of letter case would produce from the field names.
    QCOMPARE(result.categoryScores.violenceGraphic, 0.25f);
    QCOMPARE(result.categoryScores.hateThreatening, 0.25f);
    QVERIFY(!result.categories.selfHarm && !result.flagged);
    // Written again, the category keys stay as the API spells them.
    const QJsonObject wire = moderation->toJson(jsonio::KeyStyle::Wire);
    const QJsonObject first = wire.value("results").toArray().first().toObject();
    // The outer key changes with the key style, but the keys inside do not: "sexual/minors" has to
    // survive as it is.
    QVERIFY(first.value("category_scores").toObject().contains("sexual/minors"));
    QCOMPARE(first.value("categories").toObject().size(), 7);
}

// A score with more digits than a float can hold must still read, and end up as the nearest value
// the field can keep.
void TstExtraRecords::moderationScoresAreFloats()
{
    const QByteArray precise = "0.123456789012345678";
    QByteArray scores = categories("0");
    // The closing quote in the pattern keeps "hate/threatening" out, so only the score of "hate"
    // gets the long number.
    scores.replace("\"hate\":0", "\"hate\":" + precise);
    const auto [moderation, failure]
        = decoded<Moderation>(moderationJson(moderationResult(categories("true"), scores)));
    QVERIFY2(moderation, qPrintable(failure));
    // The expected value takes the same way from text to double to float, so the rounding is the
    // same on both sides.
    QCOMPARE(moderation->results.first().categoryScores.hate, float(precise.toDouble()));
    QVERIFY(moderation->results.first().categories.violence);
}

// Rows that must fail give 0 and an empty owner as fillers, since the test returns before it looks
// at them.
void TstExtraRecords::fileRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<std::optional<QString>>("owner");
    QTest::addColumn<int>("purpose");

    QTest::newRow("whole") << kFile << "" << std::optional<QString>(QStringLiteral("org"))
                           << int(File::Purpose::fineTune);
    QByteArray nullOwner = kFile;
    nullOwner.replace(R"("owner":"org")", R"("owner":null)");
    QTest::newRow("owner null") << nullOwner << "" << std::optional<QString>()
                                << int(File::Purpose::fineTune);
    QByteArray noOwner = kFile;
    // The comma before the key goes with it, or the rest would no longer be valid JSON and the row
    // would fail for another reason.
    noOwner.replace(R"(,"owner":"org")", "");
    QTest::newRow("owner missing")
        << noOwner << "" << std::optional<QString>() << int(File::Purpose::fineTune);
    // Walks the table that maps purposes to their texts, so a purpose added there gets a row
    // without any change here.
    for (const auto &[purpose, text] : json::EnumTable<File::Purpose>::values) {
        QByteArray other = kFile;
        other.replace("fine-tune", text);
        QTest::addRow("purpose %s", text)
            << other << "" << std::optional<QString>(QStringLiteral("org")) << int(purpose);
    }
    // A purpose outside the table is an error and not a default, and the failure names the key,
    // not the value.
    QByteArray unknown = kFile;
    unknown.replace("fine-tune", "assistants");
    QTest::newRow("unknown purpose") << unknown << "purpose" << std::optional<QString>() << 0;
    QByteArray noBytes = kFile;
    noBytes.replace(R"("bytes":120,)", "");
    QTest::newRow("no bytes") << noBytes << "bytes" << std::optional<QString>() << 0;
    // Here the camelCase spelling is not accepted from the server, unlike the key of the
    // moderation scores.
    QByteArray camel = kFile;
    camel.replace("created_at", "createdAt");
    QTest::newRow("no created_at") << camel << "created_at" << std::optional<QString>() << 0;
}

void TstExtraRecords::fileRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, missing);
    QFETCH(std::optional<QString>, owner);
    QFETCH(int, purpose);
    const auto [file, failure] = decoded<File>(json);
    if (!missing.isEmpty()) {
        QVERIFY(!file);
        QVERIFY2(failure.contains(missing), qPrintable(failure));
        return;
    }
    QVERIFY2(file, qPrintable(failure));
    QCOMPARE(file->owner, owner);
    QCOMPARE(int(file->purpose), purpose);
    // All rows are made from the same record, so the size is fixed here. A row that changes it
    // needs a column of its own.
    QCOMPARE(file->bytes, qint64(120));
    // One thousand is a thousand seconds after the start of 1970.
    QCOMPARE(file->createdAt, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    const QJsonObject wire = file->toJson(jsonio::KeyStyle::Wire);
    // The time goes back out as the number of seconds it was read from, not as a date string.
    QCOMPARE(wire.value("created_at"), QJsonValue(1000));
    // An owner that was null and one that was missing both read as no owner, and both are written
    // by leaving the key out.
    QCOMPARE(wire.contains("owner"), owner.has_value());
    QCOMPARE(File::fromJson(file->toJson()).toJson(), file->toJson());
}

// A row carries two unrelated answers, one for the list and one for the deletion, which are
// decoded separately. For the deletion, 1 stands for true, 0 for false and -1 for an answer that
// must not decode.
void TstExtraRecords::fileListAndDelete_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("files"); // -1: does not decode
    QTest::addColumn<QByteArray>("deleted");
    QTest::addColumn<int>("deletedValue"); // -1: does not decode

    QTest::newRow("two files, deleted")
        << R"({"object":"list","data":[)" + kFile + "," + kFile + "]}" << 2
        << QByteArray(R"({"id":"file-1","object":"file","deleted":true})") << 1;
    // The list reads without its "object" member, while "data" is needed, as the next row shows.
    QTest::newRow("empty list, not deleted")
        << QByteArray(R"({"data":[]})") << 0
        << QByteArray(R"({"id":"f","object":"file","deleted":false})") << 0;
    QTest::newRow("no data, no deleted") << QByteArray(R"({"object":"list"})") << -1
                                         << QByteArray(R"({"id":"f","object":"file"})") << -1;
    QByteArray badPurpose = kFile;
    badPurpose.replace("fine-tune", "x");
    // A single unreadable record fails the whole list and is not left out of it. In the same row a
    // string in place of the boolean fails the deletion.
    QTest::newRow("a file of an unknown purpose")
        << R"({"data":[)" + badPurpose + "]}" << -1
        << QByteArray(R"({"id":"f","object":"file","deleted":"yes"})") << -1;
}

void TstExtraRecords::fileListAndDelete()
{
    QFETCH(QByteArray, list);
    QFETCH(int, files);
    QFETCH(QByteArray, deleted);
    QFETCH(int, deletedValue);
    const auto [listed, listFailure] = decoded<ListFilesResponse>(list);
    // Compares success with expectation first, so a row with -1 fails if the text does decode. The
    // size is looked at only when there is a record.
    QCOMPARE(listed.has_value(), files >= 0);
    if (listed)
        QCOMPARE(listed->data.size(), files);
    const auto [gone, goneFailure] = decoded<DeleteFileResponse>(deleted);
    QCOMPARE(gone.has_value(), deletedValue >= 0);
    if (gone)
        QCOMPARE(gone->deleted, deletedValue == 1);
}

// The id is percent-encoded as a whole, so that it takes up one path segment whatever characters
// it holds.
void TstExtraRecords::fileIdIsOneSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("segment");
    QTest::newRow("plain") << "file-abc123"
                           << "file-abc123";
    // Dots are allowed in a segment and stay, but the slash becomes %2F. Left as it was, it would
    // split the id and lead the path to another resource.
    QTest::newRow("climbing") << "../models"
                              << "..%2Fmodels";
    // Unencoded, the question mark would start the query and the hash the fragment, and the server
    // would see only "a" as the id.
    QTest::newRow("query and fragment") << "a?b#c"
                                        << "a%3Fb%23c";
    // The percent sign is encoded too: "%2F" becomes "%252F", so decoding once gives back the id
    // and not a slash.
    QTest::newRow("already encoded") << "a%2Fb"
                                     << "a%252Fb";
    // The characters are encoded by their UTF-8 bytes, three for each of the two.
    QTest::newRow("non-ASCII") << QStringLiteral("文件") << "%E6%96%87%E4%BB%B6";
}

void TstExtraRecords::fileIdIsOneSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, segment);
    const QString path = QStringLiteral("/v1/files/") + segment;
    QCOMPARE(RetrieveFileRequest(id).path(), path);
    QCOMPARE(DeleteFileRequest(id).path(), path);
    // The suffix is added after the id was encoded, so its slash stays a real separator.
    QCOMPARE(RetrieveFileContentRequest(id).path(), path + QStringLiteral("/content"));
    QCOMPARE(DeleteFileRequest(id).method(), ApiMethod::Delete);
    QVERIFY(!RetrieveFileContentRequest(id).encodedBody());
}

// Sizes travel as int because the enum is not declared as a column type, and the test casts them
// back.
void TstExtraRecords::imageBody_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<std::optional<QString>>("user");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("1024 without user")
        << int(Image::Size::tenTwentyFour) << std::optional<QString>()
        << QByteArray(R"({"n":1,"prompt":"a cat","size":"1024x1024"})");
    QTest::newRow("256 with user")
        << int(Image::Size::twoFiftySix) << std::optional<QString>(QStringLiteral("u"))
        << QByteArray(R"({"n":1,"prompt":"a cat","size":"256x256","user":"u"})");
    QTest::newRow("512") << int(Image::Size::fiveTwelve) << std::optional<QString>()
                         << QByteArray(R"({"n":1,"prompt":"a cat","size":"512x512"})");
}

void TstExtraRecords::imageBody()
{
    QFETCH(int, size);
    QFETCH(std::optional<QString>, user);
    QFETCH(QByteArray, wire);
    const CreateImageRequest request
        = CreateImageRequest::make(QStringLiteral("a cat"), 1, Image::Size(size), user);
    QCOMPARE(compactJson(parsed(*request.body)), wire);
    // None of the keys has more than one word, so the stored form and the wire form are the same
    // text.
    QCOMPARE(compactJson(request.storedBody()->toObject()), wire);
    QJsonObject other = request.storedBody()->toObject();
    // insert() replaces the size that is there, so the object stays complete and only the unknown
    // value can cause the refusal.
    other.insert("size", "2048x2048");
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ImageRequestBody::fromJson(other));
}

// Rows that decode share one value for created, because the test compares it with a fixed time.
void TstExtraRecords::imageAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("two images") << QByteArray(
        R"({"created":1700000000,"data":[{"url":"https://x/1.png"},{"url":"https://x/2.png"}]})")
                                << "" << QStringList {"https://x/1.png", "https://x/2.png"};
    QTest::newRow("no images") << QByteArray(R"({"created":1700000000,"data":[]})") << ""
                               << QStringList {};
    QTest::newRow("no created") << QByteArray(R"({"data":[]})") << "created" << QStringList {};
    // An image given as Base64 data is not enough for this record: the url must be there.
    QTest::newRow("an image without url")
        << QByteArray(R"({"created":1,"data":[{"b64_json":"AA=="}]})") << "url" << QStringList {};
}

void TstExtraRecords::imageAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, missing);
    QFETCH(QStringList, urls);
    const auto [answer, failure] = decoded<ImageResponse>(json);
    if (!missing.isEmpty()) {
        QVERIFY(!answer);
        QVERIFY2(failure.contains(missing), qPrintable(failure));
        return;
    }
    QVERIFY2(answer, qPrintable(failure));
    QStringList got;
    for (const Image &image : answer->data)
        got.append(image.url);
    QCOMPARE(got, urls);
    QCOMPARE(answer->created, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    QCOMPARE(ImageResponse::fromJson(answer->toJson()).toJson(), answer->toJson());
}

namespace {

// A multipart request to build and the parts its body must consist of, in the order they are sent.
struct LayoutRow
{
    std::function<std::unique_ptr<MultipartRequest>()> make;
    // Plain fields leave the file name and the content type empty, while file parts give both.
    QList<ExpectedPart> parts;
};

} // namespace

// The macro specialises a Qt template and has to stand in the global namespace, which is why the
// unnamed namespace is closed before it.
Q_DECLARE_METATYPE(std::shared_ptr<LayoutRow>)

void TstExtraRecords::multipartLayout_data()
{
    QTest::addColumn<std::shared_ptr<LayoutRow>>("row");
    // Holds a high byte, line ends and three NULs, so a body that passed through a text conversion
    // or stopped at a NUL would not match.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3, '\0');
    const QByteArray jpeg = "\xFF\xD8\xFF\xE0";
    // Takes the lambda as auto because each has a type of its own. The row stores it as a
    // std::function, and the shared pointer makes copies through the table cheap.
    const auto row = [](auto make, QList<ExpectedPart> parts) {
        return std::make_shared<LayoutRow>(LayoutRow {make, std::move(parts)});
    };
    QTest::newRow("upload, fine-tune") << row(
        [] {
            return std::make_unique<UploadFileRequest>(UploadFileRequest::make(
                "{\"a\":1}\n", QStringLiteral("train.jsonl"), File::Purpose::fineTune));
        },
        {{"file", "train.jsonl", "application/json", "{\"a\":1}\n"},
            {"purpose", "", "", "fine-tune"}});
    // A file without content still gets its part, with its name and type and nothing after the
    // headers.
    QTest::newRow("upload of an empty file, classifications") << row(
        [] {
            return std::make_unique<UploadFileRequest>(UploadFileRequest::make(
                {}, QStringLiteral("e.csv"), File::Purpose::classifications));
        },
        {{"file", "e.csv", "application/json", ""}, {"purpose", "", "", "classifications"}});
    QTest::newRow("upload with a non-ASCII file name") << row(
        [] {
            return std::make_unique<UploadFileRequest>(
                UploadFileRequest::make("x", QStringLiteral("训练.jsonl"), File::Purpose::search));
        },
        {{"file", "训练.jsonl", "application/json", "x"}, {"purpose", "", "", "search"}});
    // Without a mask or a user their parts are left out altogether, so four remain. The lambda
    // copies png because it runs in the test, after this function and its locals are gone.
    QTest::newRow("image edit without mask or user") << row(
        [png] {
            return std::make_unique<CreateImageEditRequest>(CreateImageEditRequest::make(png,
                std::nullopt, QStringLiteral("a hat"), 1, Image::Size::fiveTwelve, std::nullopt));
        },
        {{"image", "image.png", "image/png", png}, {"prompt", "", "", "a hat"}, {"n", "", "", "1"},
            {"size", "", "", "512x512"}});
    // Has all six parts and so fixes their full order. The image goes out as image.png of type
    // image/png though other bytes were given: name and type are constant and not found from the
    // content.
    QTest::newRow("image edit with mask and user, non-ASCII prompt") << row(
        [png, jpeg] {
            return std::make_unique<CreateImageEditRequest>(
                CreateImageEditRequest::make(jpeg, png, QStringLiteral("戴帽子的猫 ✓"), 3,
                    Image::Size::tenTwentyFour, QStringLiteral("u-1")));
        },
        {{"image", "image.png", "image/png", jpeg}, {"mask", "mask.png", "image/png", png},
            {"prompt", "", "", "戴帽子的猫 ✓"}, {"n", "", "", "3"}, {"size", "", "", "1024x1024"},
            {"user", "", "", "u-1"}});
    // An empty mask is a mask, and its part is sent without bytes, unlike the row with no mask.
    // The count of -2 is written as it was given, since the request does not judge its range.
    QTest::newRow("image edit with an empty mask") << row(
        [png] {
            return std::make_unique<CreateImageEditRequest>(CreateImageEditRequest::make(png,
                QByteArray(), QStringLiteral("p"), -2, Image::Size::twoFiftySix, std::nullopt));
        },
        {{"image", "image.png", "image/png", png}, {"mask", "mask.png", "image/png", ""},
            {"prompt", "", "", "p"}, {"n", "", "", "-2"}, {"size", "", "", "256x256"}});
    QTest::newRow("variation, n two") << row(
        [png] {
            return std::make_unique<CreateImageVariationRequest>(
                CreateImageVariationRequest::make(png, 2, Image::Size::twoFiftySix, std::nullopt));
        },
        {{"image", "image.png", "image/png", png}, {"n", "", "", "2"},
            {"size", "", "", "256x256"}});
    QTest::newRow("variation with user") << row(
        [jpeg] {
            return std::make_unique<CreateImageVariationRequest>(CreateImageVariationRequest::make(
                jpeg, 1, Image::Size::fiveTwelve, QStringLiteral("用户")));
        },
        {{"image", "image.png", "image/png", jpeg}, {"n", "", "", "1"}, {"size", "", "", "512x512"},
            {"user", "", "", "用户"}});
}

void TstExtraRecords::multipartLayout()
{
    QFETCH(std::shared_ptr<LayoutRow>, row);
    const std::unique_ptr<MultipartRequest> request = row->make();
    // Comes first because the checks below dereference the bytes.
    QVERIFY(request->bodyData);
    QCOMPARE(request->body, request->bodyData);
    QCOMPARE(request->jsonBody(), request->bodyData); // sent as they are, never as JSON
    const QByteArray boundary = headerBoundary(*request);
    // The header and the member must name the same boundary, or a server could not find the parts
    // in the body.
    QCOMPARE(boundary, request->boundary.toUtf8());
    // The body stops right after the closing delimiter, with no line end behind it.
    QVERIFY(request->bodyData->endsWith("--" + boundary + "--"));
    // The boundary is new for each request, so the expected body is put together here around the
    // one the header names.
    QCOMPARE(*request->bodyData, expectedMultipart(boundary, row->parts));
    // The stored form is the bytes in Base64.
    QCOMPARE(
        QByteArray::fromBase64(request->storedBody()->toString().toLatin1()), *request->bodyData);
}

void TstExtraRecords::boundariesAreFreshAndNamedOnce()
{
    // Upper-case hex digits in the usual groups, without braces: 32 digits and 4 hyphens make the
    // 36 characters that readyBytes counts on.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const UploadFileRequest first
        = UploadFileRequest::make("a", QStringLiteral("a"), File::Purpose::answers);
    // Made from the same arguments as the first, so any difference between the two comes from the
    // boundary.
    const UploadFileRequest second
        = UploadFileRequest::make("a", QStringLiteral("a"), File::Purpose::answers);
    // A request without a body has a boundary as well, and it must be just as new.
    const CreateImageVariationRequest third;
    QVERIFY(first.boundary != second.boundary);
    QVERIFY(second.boundary != third.boundary);
    for (const QString &b : {first.boundary, second.boundary, third.boundary})
        QVERIFY2(uuid.match(b).hasMatch(), qPrintable(b));
    QVERIFY(first.bodyData != second.bodyData);
    // The content type is the only header, so the boundary is not announced a second time.
    QCOMPARE(first.headers().size(), 1);
}

// Rows differ in how their bytes begin. A first line of two hyphens, a boundary and CRLF sets the
// boundary. Bytes without such a line are kept and given a new one, and a line with an unusable
// boundary is refused.
void TstExtraRecords::readyBytes_data()
{
    QTest::addColumn<std::optional<QByteArray>>("bytes");
    QTest::addColumn<QString>("boundary"); // empty: a fresh one; "refused": InvalidValue
    // Ends the first line, adds one field and stops after the two hyphens of the next delimiter. A
    // row that appends "XYZ-1--" gets a finished body.
    const QByteArray tail = "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n--";
    QTest::newRow("with a boundary")
        << std::optional(QByteArray("--XYZ-1" + tail + "XYZ-1--")) << "XYZ-1";
    // A space is legal inside a boundary, but the header value must then be quoted.
    QTest::newRow("with a boundary that needs quotes in the header")
        << std::optional(QByteArray("--a b=c" + tail + "a b=c--")) << "a b=c";
    // Seventy is the most the multipart standard allows. The closing delimiter is left unfinished,
    // which shows that only the start of the bytes is read for the boundary.
    QTest::newRow("seventy characters")
        << std::optional(QByteArray("--" + QByteArray(70, 'b') + tail)) << QString(70, 'b');
    QTest::newRow("without a leading delimiter")
        << std::optional(QByteArray("plain bytes\r\n")) << "";
    // With no CRLF behind it, "--XYZ" is not a delimiter line, so XYZ is not taken as the
    // boundary.
    QTest::newRow("without a line end") << std::optional(QByteArray("--XYZ")) << "";
    QTest::newRow("empty bytes") << std::optional(QByteArray()) << "";
    QTest::newRow("no bytes") << std::optional<QByteArray>() << "";
    // Here the delimiter line is complete but names nothing. That is an error, and no new boundary
    // is made up for it.
    QTest::newRow("empty boundary") << std::optional(QByteArray("--" + tail)) << "refused";
    QTest::newRow("seventy-one characters")
        << std::optional(QByteArray("--" + QByteArray(71, 'b') + tail)) << "refused";
    // Only CRLF ends the first line, so the lone line feed and the text after it would count as
    // part of the boundary and end up in the header value.
    QTest::newRow("a header smuggled in")
        << std::optional(QByteArray("--B\nX-Injected: 1" + tail)) << "refused";
    // A quote would end the quoted form of the header value too early.
    QTest::newRow("a quote") << std::optional(QByteArray("--a\"b" + tail)) << "refused";
    QTest::newRow("ends with a space") << std::optional(QByteArray("--ab " + tail)) << "refused";
    QTest::newRow("non-ASCII") << std::optional(QByteArray("--文" + tail)) << "refused";
}

void TstExtraRecords::readyBytes()
{
    QFETCH(std::optional<QByteArray>, bytes);
    QFETCH(QString, boundary);
    if (boundary == QLatin1String("refused")) {
        // The element type is spelled out because the three lambdas have different types. All
        // three multipart classes must refuse the same bytes.
        for (const auto &make : std::initializer_list<std::function<void()>> {
                 [&] { (void)UploadFileRequest::fromBody(bytes); },
                 [&] { (void)CreateImageEditRequest::fromBody(bytes); },
                 [&] { (void)CreateImageVariationRequest::fromBody(bytes); }}) {
            try {
                make();
                // Ends the test, so the first class that accepts the bytes is the one reported.
                QFAIL("bytes with an invalid boundary made a request");
            } catch (const ModelApiError &error) {
                QCOMPARE(error.kind(), ModelApiError::Kind::InvalidValue);
                QVERIFY(!error.message().isEmpty());
            }
        }
        return;
    }
    const CreateImageEditRequest request = CreateImageEditRequest::fromBody(bytes);
    // Both sides are optionals, so no bytes and empty bytes are told apart: each must come back as
    // it went in.
    QCOMPARE(request.bodyData, bytes);
    QCOMPARE(request.body, bytes);
    QCOMPARE(request.jsonBody(), bytes);
    // A new boundary cannot be known in advance, so only its length is checked.
    if (boundary.isEmpty())
        QCOMPARE(request.boundary.size(), 36);
    else
        QCOMPARE(request.boundary, boundary);
    QCOMPARE(headerBoundary(request), request.boundary.toUtf8());
    // Can be dereferenced because the comparison above has already found a boundary in this
    // header.
    const QByteArray header = *headerValue(request.headers(), "Content-Type");
    // The header is quoted exactly when the row's boundary has a space: yes for "a b=c", no for
    // "XYZ-1".
    QCOMPARE(header.contains('"'), boundary.contains(QLatin1Char(' ')));
}

void TstExtraRecords::storedMultipartRequestsRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("file upload") << 0;
    QTest::newRow("image edit") << 1;
    QTest::newRow("image variation") << 2;
}

void TstExtraRecords::storedMultipartRequestsRoundTrip()
{
    QFETCH(int, kind);
    // The length is given because the text starts with a NUL, at which a plain literal would end.
    // Its six bytes also hold CRLF and two hyphens, which look like the start of a delimiter.
    const QByteArray binary = QByteArray("\0\r\n--\xFF", 6);
    std::unique_ptr<MultipartRequest> original;
    // fromBody belongs to each class and returns its own type, so the case that builds the
    // original also picks the matching way back.
    std::function<std::unique_ptr<MultipartRequest>(std::optional<QByteArray>)> rebuild;
    switch (kind) {
    case 0:
        original = std::make_unique<UploadFileRequest>(
            UploadFileRequest::make(binary, QStringLiteral("f.bin"), File::Purpose::answers));
        rebuild = [](auto bytes) {
            return std::make_unique<UploadFileRequest>(UploadFileRequest::fromBody(bytes));
        };
        break;
    case 1:
        original = std::make_unique<CreateImageEditRequest>(CreateImageEditRequest::make(binary,
            binary, QStringLiteral("帽子"), 1, Image::Size::fiveTwelve, QStringLiteral("u")));
        rebuild = [](auto bytes) {
            return std::make_unique<CreateImageEditRequest>(
                CreateImageEditRequest::fromBody(bytes));
        };
        break;
    default:
        original = std::make_unique<CreateImageVariationRequest>(
            CreateImageVariationRequest::make(binary, 2, Image::Size::twoFiftySix, std::nullopt));
        rebuild = [](auto bytes) {
            return std::make_unique<CreateImageVariationRequest>(
                CreateImageVariationRequest::fromBody(bytes));
        };
        break;
    }
    const StoredRequest stored = StoredRequest::fromRequest(*original);
    QCOMPARE(stored.path, original->path());
    // The body is kept as the JSON text of a string: the bytes in Base64.
    QVERIFY(stored.bodyData && stored.bodyData->startsWith(QLatin1Char('"')));
    // Goes through real JSON text and not just the object, as a request written to disk and read
    // again would.
    const StoredRequest again = StoredRequest::fromJson(
        QJsonDocument::fromJson(QJsonDocument(stored.toJson()).toJson()).object());
    // Undoes the Base64 step and gives the bytes as they were sent, or nothing when the stored
    // body is not of that form.
    const std::optional<QByteArray> bytes = storedMultipartBytes(again);
    QCOMPARE(bytes, original->bodyData);
    const std::unique_ptr<MultipartRequest> rebuilt = rebuild(bytes);
    // Only the bytes were handed over, so the boundary was found again in their first line. A new
    // one would no longer fit the body.
    QCOMPARE(rebuilt->boundary, original->boundary);
    QCOMPARE(rebuilt->headers(), original->headers());
    QCOMPARE(rebuilt->jsonBody(), original->jsonBody());
    QCOMPARE(rebuilt->path(), original->path());

    // A copy whose body is replaced three times: by a string that is not Base64, by an object
    // instead of a string, and by nothing. Each must give an empty result and not an exception.
    StoredRequest broken = again;
    broken.bodyData = QStringLiteral("\"not base64 !\"");
    QVERIFY(!storedMultipartBytes(broken));
    broken.bodyData = QStringLiteral("{\"a\":1}");
    QVERIFY(!storedMultipartBytes(broken));
    broken.bodyData.reset();
    QVERIFY(!storedMultipartBytes(broken));
}

// Runs without a GUI application, which is enough because the images here are plain bytes. The moc
// output is included after it since the class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TstExtraRecords)
#include "tst_extra_records.moc"
