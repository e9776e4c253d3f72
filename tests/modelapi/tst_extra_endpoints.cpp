// The edit, embedding, moderation, file and image operations against a scripted model server
// on 127.0.0.1, through their providers and through the client's places.

#include "fake_server_session.h"
#include "modelapi/client.h"
#include "modelapi/stored_request.h"
#include "multipart_fixture.h"
#include "support/fake_model_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>
#include <limits>

using namespace quillora;
using quillora::test::boundaryOf;
using quillora::test::expectedMultipart;
using quillora::test::ExpectedPart;
using quillora::test::FakeModelServer;
using quillora::test::RecordedRequest;
using quillora::test::relayKey;
using quillora::test::run;
using quillora::test::ScriptedResponse;

// Lets the enum be a column type of the failures() table; the macro specialises a template of Qt's
// and has to stand outside the namespaces.
Q_DECLARE_METATYPE(ModelApiError::Kind)

namespace {

// Parses and reprints, so the values stay the same while the answer gets line breaks and indents;
// text that is not JSON would come out without its content.
QByteArray pretty(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Indented);
}

// Converting to UTC makes the text independent of the time zone of the machine the test runs on.
QString dateText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// What a test reads of each answer.
QString summary(const Edit &e)
{
    QStringList texts;
    for (const auto &c : e.choices)
        texts << c.text;
    return QStringLiteral("edit %1 %2 %3")
        .arg(texts.join(QLatin1Char('|')), dateText(e.created))
        .arg(e.usage.totalTokens);
}

// Gives index and vector length, 0:3 for kEmbedding; the numbers themselves are compared in
// largePrettyEmbeddingAnswer().
QString summary(const CreateEmbeddingResponse &r)
{
    QStringList parts;
    for (const Embedding &e : r.data)
        parts << QStringLiteral("%1:%2").arg(e.index).arg(e.embedding.size());
    return QStringLiteral("embeddings %1 %2").arg(r.model, parts.join(QLatin1Char(',')));
}

// value(0) yields a default entry when the list is empty, where at(0) would be out of range. The
// score 0.75 is exact in binary, so it prints without rounding digits, and flagged prints as 1 or
// 0.
QString summary(const Moderation &m)
{
    return QStringLiteral("moderation %1 %2 %3")
        .arg(m.model)
        .arg(m.results.value(0).flagged)
        .arg(double(m.results.value(0).categoryScores.violenceGraphic));
}

QString summary(const File &f)
{
    return QStringLiteral("file %1 %2 %3").arg(f.id, f.filename, dateText(f.createdAt));
}

QString summary(const ListFilesResponse &l)
{
    QStringList ids;
    for (const File &f : l.data)
        ids << f.id;
    return QStringLiteral("files ") + ids.join(QLatin1Char(','));
}

QString summary(const DeleteFileResponse &d)
{
    return QStringLiteral("deleted %1 %2").arg(d.id).arg(d.deleted);
}

QString summary(const ImageResponse &r)
{
    QStringList urls;
    for (const Image &i : r.data)
        urls << i.url;
    return QStringLiteral("images %1 %2").arg(urls.join(QLatin1Char(',')), dateText(r.created));
}

// A bare member without outer braces, to be pasted into the answers below. It must stay above
// them, as the constants of one source file are built from top to bottom.
const QByteArray kUsage = R"("usage":{"prompt_tokens":4,"completion_tokens":6,"total_tokens":10})";
const QByteArray kEdit
    = R"({"object":"edit","created":1700000000,"choices":[{"text":"Hello, world.","index":0}],)"
    + kUsage + "}";
// The model name differs from the one requested, so the summary shows that it was read from the
// answer and not echoed from the request.
const QByteArray kEmbedding
    = R"({"object":"list","model":"text-embedding-ada-002-v2","data":[{"object":"embedding","index":0,"embedding":[0.25,-0.5,1]}],)"
    + kUsage + "}";
// Two categories are true, and their scores differ, 0.9 and 0.75, so taking violence for
// violence/graphic would change the summary.
const QByteArray kModeration
    = R"({"id":"modr-1","model":"text-moderation-005","results":[{"flagged":true,"categories":{"hate":false,"hate/threatening":false,"self-harm":false,"sexual":false,"sexual/minors":false,"violence":true,"violence/graphic":true},"category_scores":{"hate":0.01,"hate/threatening":0,"self-harm":0,"sexual":0,"sexual/minors":0,"violence":0.9,"violence/graphic":0.75}}]})";
const QByteArray kFileRecord
    = R"({"id":"file-9","object":"file","bytes":7,"created_at":1700000000,"filename":"train.jsonl","purpose":"fine-tune","owner":null})";
const QByteArray kImages
    = R"({"created":1700000000,"data":[{"url":"https://img.example/1.png"},{"url":"https://img.example/2.png"}]})";

const QString kCreated = QStringLiteral("2023-11-14T22:13:20Z");
// The length is given because the data ends in two NUL bytes; measured as a C string it would stop
// after 8.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);

// The Client values go through a member of Client, their partners through a provider, and both
// have to send the same request. A new value needs a case in expected(), runOp() and opName() and
// an entry in kAllOps.
enum class Op {
    Edit,
    ClientEdit,
    Embedding,
    ClientEmbedding,
    Moderation,
    ClientModeration,
    FileList,
    FileUpload,
    ClientFileUpload,
    FileRetrieve,
    FileDelete,
    Image,
    ClientImage,
    ImageEdit,
    ImageVariation,
};

struct Expected
{
    QByteArray method;
    QByteArray path;
    QByteArray json; // the JSON body sent, compact; empty: see parts / none
    // Without a value the request is not multipart and json decides: text means a JSON body, empty
    // means no body at all.
    std::optional<QList<ExpectedPart>> parts; // a multipart body
    QByteArray answer;
    QString summary;
};

// A provider case shares its return with the client case, if there is one, so a difference between
// the two routes fails the test.
Expected expected(Op op)
{
    const QByteArray none;
    switch (op) {
    case Op::Edit:
    case Op::ClientEdit:
        // The temperature 0 is part of the body: a zero that was given must be sent, not taken for
        // a missing value.
        return {"POST", "/v1/edits",
            R"({"input":"Helo wrld","instruction":"Fix the spelling","model":"text-davinci-edit-001","n":1,"temperature":0,"top_p":0.9})",
            std::nullopt, kEdit, QStringLiteral("edit Hello, world. %1 10").arg(kCreated)};
    case Op::Embedding:
    case Op::ClientEmbedding:
        return {"POST", "/v1/embeddings", R"({"input":"你好","model":"text-embedding-ada-002"})",
            std::nullopt, kEmbedding, QStringLiteral("embeddings text-embedding-ada-002-v2 0:3")};
    case Op::Moderation:
    case Op::ClientModeration:
        return {"POST", "/v1/moderations",
            R"({"input":"some text","model":"text-moderation-stable"})", std::nullopt, kModeration,
            QStringLiteral("moderation text-moderation-005 1 0.75")};
    case Op::FileList:
        // The same record twice gives two ids, which shows that the list is read past its first
        // entry.
        return {"GET", "/v1/files", none, std::nullopt,
            R"({"object":"list","data":[)" + kFileRecord + "," + kFileRecord + "]}",
            QStringLiteral("files file-9,file-9")};
    case Op::FileUpload:
    case Op::ClientFileUpload:
        // The uploaded content is empty, and the file part is still expected with its name and
        // type.
        return {"POST", "/v1/files", none,
            QList<ExpectedPart> {
                {"file", "train.jsonl", "application/json", ""}, {"purpose", "", "", "fine-tune"}},
            kFileRecord, QStringLiteral("file file-9 train.jsonl %1").arg(kCreated)};
    case Op::FileRetrieve:
        return {"GET", "/v1/files/file-9", none, std::nullopt, kFileRecord,
            QStringLiteral("file file-9 train.jsonl %1").arg(kCreated)};
    case Op::FileDelete:
        return {"DELETE", "/v1/files/file-9", none, std::nullopt,
            R"({"id":"file-9","object":"file","deleted":true})",
            QStringLiteral("deleted file-9 1")};
    case Op::Image:
    case Op::ClientImage:
        return {"POST", "/v1/images/generations",
            R"({"n":2,"prompt":"a red fox","size":"1024x1024"})", std::nullopt, kImages,
            QStringLiteral("images https://img.example/1.png,https://img.example/2.png %1")
                .arg(kCreated)};
    case Op::ImageEdit:
        // Parts are expected in this order. The second argument of images.edit() is std::nullopt
        // in runOp() and leaves no part; the file name image.png does not come from the caller,
        // who passes bytes alone.
        return {"POST", "/v1/images/edits", none,
            QList<ExpectedPart> {{"image", "image.png", "image/png", kPng},
                {"prompt", "", "", "给狐狸戴上帽子"}, {"n", "", "", "1"},
                {"size", "", "", "256x256"}, {"user", "", "", "u-7"}},
            kImages,
            QStringLiteral("images https://img.example/1.png,https://img.example/2.png %1")
                .arg(kCreated)};
    case Op::ImageVariation:
        return {"POST", "/v1/images/variations", none,
            QList<ExpectedPart> {{"image", "image.png", "image/png", kPng}, {"n", "", "", "2"},
                {"size", "", "", "512x512"}},
            kImages,
            QStringLiteral("images https://img.example/1.png,https://img.example/2.png %1")
                .arg(kCreated)};
    }
    return {};
}

// Brings the differing answer types to one QString, so that runOp() can have a single return type.
// The overload of summary() is chosen by T and has to be declared above this template, because
// lookup by argument type does not search this unnamed namespace. Nothing is caught, so an error
// thrown by the task reaches the caller.
template<class T>

QCoro::Task<QString> summarised(QCoro::Task<T> task)
{
    co_return summary(co_await std::move(task));
}

// Handler and client are held by reference while the coroutine is suspended, so both must outlive
// the task. The providers live in the coroutine's frame; awaiting inside each case, instead of
// handing the task on, keeps them alive until the answer is there.
QCoro::Task<QString> runOp(Op op, const RequestHandler &handler, const Client &client)
{
    const EditProvider edits(handler);
    const EmbeddingProvider embeddings(handler);
    const ModerationProvider moderations(handler);
    const FileProvider files(handler);
    const ImageProvider images(handler);
    switch (op) {
    case Op::Edit:
        // The last three arguments arrive as n, temperature and top_p in the body given by
        // expected().
        co_return co_await summarised(edits.create(ModelID(Model::GPT3::textDavinciEdit001),
            QStringLiteral("Helo wrld"), QStringLiteral("Fix the spelling"), 1, 0.0, 0.9));
    case Op::ClientEdit:
        co_return co_await summarised(
            client.edits->perform(CreateEditRequest::make(QStringLiteral("text-davinci-edit-001"),
                QStringLiteral("Helo wrld"), QStringLiteral("Fix the spelling"), 1, 0.0, 0.9)));
    case Op::Embedding:
        co_return co_await summarised(
            embeddings.create(ModelID(QStringLiteral("text-embedding-ada-002")),
                QStringLiteral("你好"), std::nullopt));
    case Op::ClientEmbedding:
        co_return co_await summarised(client.embeddings->perform(CreateEmbeddingRequest::make(
            QStringLiteral("text-embedding-ada-002"), QStringLiteral("你好"), std::nullopt)));
    case Op::Moderation:
        co_return co_await summarised(
            moderations.create(QStringLiteral("some text"), Moderation::Model::stable));
    case Op::ClientModeration:
        co_return co_await summarised(client.moderations->perform(
            CreateModerationRequest::make(QStringLiteral("some text"), Moderation::Model::stable)));
    case Op::FileList:
        co_return co_await summarised(files.list());
    case Op::FileUpload:
        co_return co_await summarised(
            files.upload({}, QStringLiteral("train.jsonl"), File::Purpose::fineTune));
    case Op::ClientFileUpload:
        co_return co_await summarised(client.uploadFiles->perform(
            UploadFileRequest::make({}, QStringLiteral("train.jsonl"), File::Purpose::fineTune)));
    case Op::FileRetrieve:
        co_return co_await summarised(files.retrieve(QStringLiteral("file-9")));
    case Op::FileDelete:
        co_return co_await summarised(files.delete_(QStringLiteral("file-9")));
    case Op::Image:
        co_return co_await summarised(images.create(
            QStringLiteral("a red fox"), 2, Image::Size::tenTwentyFour, std::nullopt));
    case Op::ClientImage:
        co_return co_await summarised(client.images->perform(CreateImageRequest::make(
            QStringLiteral("a red fox"), 2, Image::Size::tenTwentyFour, std::nullopt)));
    case Op::ImageEdit:
        co_return co_await summarised(images.edit(kPng, std::nullopt,
            QStringLiteral("给狐狸戴上帽子"), 1, Image::Size::twoFiftySix, QStringLiteral("u-7")));
    case Op::ImageVariation:
        co_return co_await summarised(
            images.variation(kPng, 2, Image::Size::fiveTwelve, std::nullopt));
    }
    co_return QString();
}

const char *opName(Op op)
{
    switch (op) {
    case Op::Edit:
        return "edit";
    case Op::ClientEdit:
        return "client edits";
    case Op::Embedding:
        return "embedding";
    case Op::ClientEmbedding:
        return "client embeddings";
    case Op::Moderation:
        return "moderation";
    case Op::ClientModeration:
        return "client moderations";
    case Op::FileList:
        return "file list";
    case Op::FileUpload:
        return "file upload";
    case Op::ClientFileUpload:
        return "client uploadFiles";
    case Op::FileRetrieve:
        return "file retrieve";
    case Op::FileDelete:
        return "file delete";
    case Op::Image:
        return "image";
    case Op::ClientImage:
        return "client images";
    case Op::ImageEdit:
        return "image edit";
    case Op::ImageVariation:
        return "image variation";
    }
    return "";
}

// Nothing ties this array to the enum at compile time: an operation left out here still compiles
// but gets no rows in operations().
constexpr Op kAllOps[]
    = {Op::Edit, Op::ClientEdit, Op::Embedding, Op::ClientEmbedding, Op::Moderation,
        Op::ClientModeration, Op::FileList, Op::FileUpload, Op::ClientFileUpload, Op::FileRetrieve,
        Op::FileDelete, Op::Image, Op::ClientImage, Op::ImageEdit, Op::ImageVariation};

} // namespace

Q_DECLARE_METATYPE(Op)

class TstExtraEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void operations_data();
    void operations();
    void oneContentTypeIsPrepared_data();
    void oneContentTypeIsPrepared();
    void largePrettyEmbeddingAnswer();
    void fileContentComesBackByteForByte();
    void failures_data();
    void failures();
    void nonFiniteNumberIsRefusedBeforeSending();
    void storedMultipartRequestIsSentAgain_data();
    void storedMultipartRequestIsSentAgain();

private:
    RequestHandler handler();

    // Made anew for each row, so the list of recorded requests starts empty and requests().size()
    // counts those of one row.
    std::unique_ptr<FakeModelServer> m_server;
    QNetworkAccessManager m_nam;
};

// QtTest calls this before each test function and each of its data rows. A failing QVERIFY returns
// at once, and useServer() is then not called.
void TstExtraEndpoints::init()
{
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    quillora::test::useServer(*m_server);
}

// Runs after failed rows too. operations() sets relayKey() in its relay rows but does not clear
// it, so the own-key row that follows depends on the reset here.
void TstExtraEndpoints::cleanup()
{
    m_server.reset();
    quillora::test::resetServerSettings();
}

RequestHandler TstExtraEndpoints::handler()
{
    return quillora::test::serverHandler(m_nam, *m_server);
}

// Key mode and layout change together, which gives two rows for each of the 15 operations, 30 in
// all, instead of four each.
void TstExtraEndpoints::operations_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<bool>("prettyAnswer");
    for (Op op : kAllOps) {
        QTest::addRow("%s, own key, compact answer", opName(op)) << op << false << false;
        QTest::addRow("%s, relay, pretty-printed answer", opName(op)) << op << true << true;
    }
}

// Method, path, headers and body as sent, and the answer as read.
void TstExtraEndpoints::operations()
{
    QFETCH(Op, op);
    QFETCH(bool, relay);
    QFETCH(bool, prettyAnswer);
    const Expected want = expected(op);
    if (relay) {
        relayKey().setValue(true);
        quillora::test::setUserToken(QStringLiteral("user-token"));
    }
    m_server->enqueue(
        ScriptedResponse::whole(200, prettyAnswer ? pretty(want.answer) : want.answer));
    const RequestHandler h = handler();
    const Client client(h);

    const auto [result, error] = run(runOp(op, h, client));
    // The conditional keeps message() from being called on an empty error; on failure the macro
    // returns, so *result below is read only after success.
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(*result, want.summary);

    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &sent = m_server->requests().first();
    QCOMPARE(sent.method, want.method);
    QCOMPARE(sent.path, want.path);
    // The relay gets the user's token and no organization header; with the own key the configured
    // key is sent and the header is present.
    QCOMPARE(sent.header("Authorization"),
        relay ? QByteArray("Bearer user-token") : QByteArray("Bearer sk-test"));
    QCOMPARE(sent.hasHeader("OpenAI-Organization"), !relay);
    // One Content-Type, whatever the mode adds.
    QCOMPARE(sent.headerCount("Content-Type"), 1);
    const QByteArray type = sent.header("Content-Type");
    // The boundary belongs to the request, so it is taken from the header and the expected body is
    // built around it, then compared byte for byte.
    if (want.parts) {
        const QByteArray boundary = boundaryOf(type);
        QCOMPARE(boundary.size(), 36);
        QCOMPARE(sent.body, expectedMultipart(boundary, *want.parts));
    } else {
        QCOMPARE(type, QByteArray("application/json"));
        if (want.json.isEmpty()) {
            QVERIFY(sent.body.isEmpty());
        } else {
            // Compared as parsed objects, because key order and spacing carry no meaning in JSON.
            QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                QJsonDocument::fromJson(want.json).object());
            // No JSON operation here passes a user, so the key must be missing rather than null;
            // topP would be the camel-case spelling of top_p.
            QVERIFY(!sent.body.contains("topP") && !sent.body.contains("\"user\""));
        }
    }
}

void TstExtraEndpoints::oneContentTypeIsPrepared_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<bool>("multipart");
    QTest::newRow("own key, multipart") << false << true;
    QTest::newRow("relay, multipart") << true << true;
    QTest::newRow("own key, JSON") << false << false;
    QTest::newRow("relay, JSON") << true << false;
}

// The relay's configuration brings a JSON Content-Type of its own; the request's wins and the
// header is prepared once, not left for the network layer to pick.
void TstExtraEndpoints::oneContentTypeIsPrepared()
{
    QFETCH(bool, relay);
    QFETCH(bool, multipart);
    relayKey().setValue(relay);
    const UploadFileRequest upload
        = UploadFileRequest::make("x", QStringLiteral("a"), File::Purpose::search);
    const CreateModerationRequest moderation
        = CreateModerationRequest::make(QStringLiteral("x"), Moderation::Model::latest);
    // The cast gives both branches the common type Request, without which the conditional operator
    // would find none. The reference binds to the object itself, so nothing is sliced.
    const Request &request = multipart ? static_cast<const Request &>(upload) : moderation;
    const PreparedRequest prepared = handler().prepare(request, 1000);
    int count = 0;
    // Header names ignore case, so content-type and Content-Type would count as two copies of one
    // header.
    for (const auto &header : prepared.headers)
        count += header.first.compare("content-type", Qt::CaseInsensitive) == 0 ? 1 : 0;
    QCOMPARE(count, 1);
    // In the row with relay and multipart this tells the two types apart, as application/json in
    // place of the request's own would lose the boundary.
    QCOMPARE(*headerValue(prepared.headers, "Content-Type"),
        *headerValue(request.headers(), "Content-Type"));
    QCOMPARE(prepared.body, request.jsonBody());
}

// Three vectors of 1536 floats, pretty-printed, far past 64 KB, read whole and exactly.
void TstExtraEndpoints::largePrettyEmbeddingAnswer()
{
    QJsonArray data;
    QList<QList<float>> vectors;
    for (int v = 0; v < 3; ++v) {
        QList<float> vector;
        QJsonArray numbers;
        for (int i = 0; i < 1536; ++i) {
            // The step in i is 1/1024, v shifts a vector by 1/128, and the last constant gives
            // fractions with many digits: i = 700, v = 0 yields -0.0123456789 as a float.
            const float x = float(i - 700) / 1024.0f + float(v) * 0.0078125f - 0.0123456789f;
            vector.append(x);
            // Widening float to double is exact, so narrowing the parsed number gives back the
            // same float.
            numbers.append(double(x));
        }
        vectors.append(vector);
        data.append(QJsonObject {{"object", "embedding"}, {"index", v}, {"embedding", numbers}});
    }
    // The usage has no completion_tokens; the comparison with {8, 0, 8} below expects 0 for it.
    const QByteArray body = QJsonDocument(
        QJsonObject {{"object", "list"}, {"model", "text-embedding-ada-002-v2"}, {"data", data},
            {"usage", QJsonObject {{"prompt_tokens", 8}, {"total_tokens", 8}}}})
                                .toJson(QJsonDocument::Indented);
    QVERIFY(body.size() > 64 * 1024);
    m_server->enqueue(ScriptedResponse::whole(200, body));
    m_server->enqueue(ScriptedResponse::whole(200, body));
    const RequestHandler h = handler();
    const Client client(h);

    const EmbeddingProvider provider(h);
    const auto [direct, directError]
        = run(provider.create(ModelID(QStringLiteral("text-embedding-ada-002")),
            QStringLiteral("x"), QStringLiteral("u")));
    const auto [placed, placedError] = run(client.embeddings->perform(CreateEmbeddingRequest::make(
        QStringLiteral("text-embedding-ada-002"), QStringLiteral("x"), std::nullopt)));
    for (const auto &[answer, error] :
        {std::pair {direct, directError}, std::pair {placed, placedError}}) {
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(answer->data.size(), 3);
        for (int v = 0; v < 3; ++v) {
            QCOMPARE(answer->data.at(v).index, qint64(v));
            QCOMPARE(answer->data.at(v).embedding, vectors.at(v));
        }
        QCOMPARE(answer->usage, (Usage {8, 0, 8}));
    }
    // Request 0 is the provider's, as run() has finished it before the client's call begins; that
    // one passed u as the user.
    QCOMPARE(QJsonDocument::fromJson(m_server->requests().at(0).body).object().value("user"),
        QJsonValue("u"));
}

void TstExtraEndpoints::fileContentComesBackByteForByte()
{
    QByteArray content;
    content += QByteArray("\0\0header\0", 9);
    content += "line one\r\nline two\r\n\r\n";
    // A whole file record and, after it, event-stream lines with an end marker: content that a
    // reader of JSON or events would act on must come back untouched.
    content
        += R"({"id":"file-1","object":"file","bytes":1,"created_at":1,"filename":"x","purpose":"search"})"
           "\n";
    content += "data: {\"choices\":[]}\n\n";
    content += "data: [DONE]\n";
    // Grows the content to at least 200 KB in pieces that differ by the current size, so a lost or
    // swapped piece shows. FF and FE do not occur in valid UTF-8, so a detour through UTF-8 text
    // would change them.
    while (content.size() < 200 * 1024)
        content += QByteArray::number(content.size()) + '\0' + "\r\n\xFF\xFE";
    m_server->enqueue(ScriptedResponse::whole(200, content, "application/octet-stream"));

    const FileProvider files(handler());
    // The slashes in the id must be escaped to %2F; sent as they are, they would split the id into
    // path segments and the .. could lead to another resource.
    const auto [bytes, error] = run(files.retrieveContent(QStringLiteral("file-1/../x")));
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(bytes->size(), content.size());
    QVERIFY(*bytes == content);
    const RecordedRequest &sent = m_server->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QByteArray("/v1/files/file-1%2F..%2Fx/content"));
    QVERIFY(sent.body.isEmpty());

    // An error status still goes through the error bodies.
    m_server->enqueue(ScriptedResponse::whole(401,
        R"({"error":{"message":"Incorrect API key provided: sk-test.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"));
    const auto [none, refused] = run(files.retrieveContent(QStringLiteral("file-1")));
    QVERIFY(refused);
    QCOMPARE(refused->kind(), ModelApiError::Kind::HttpStatus);
    QCOMPARE(refused->httpStatus(), 401);
    QCOMPARE(refused->message(), QStringLiteral("Incorrect API key provided: sk-test."));
}

// An empty text is contained in any string, so the rows that give one check the kind and that some
// message exists.
void TstExtraEndpoints::failures_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<ModelApiError::Kind>("kind");
    QTest::addColumn<QString>("text"); // contained in the message

    const QByteArray apiError
        = R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})";
    QTest::newRow("401 error body, edit")
        << Op::Edit << 401 << apiError << ModelApiError::Kind::HttpStatus
        << "Incorrect API key provided";
    QTest::newRow("401 error body, pretty, image edit")
        << Op::ImageEdit << 401 << pretty(apiError) << ModelApiError::Kind::HttpStatus
        << "Incorrect API key provided";
    // The same body as with 401, but under status 200 it is the body that gives the failure away,
    // hence the other kind.
    QTest::newRow("error body with 200, file list")
        << Op::FileList << 200 << apiError << ModelApiError::Kind::ErrorBody
        << "Incorrect API key provided";
    QTest::newRow("no value, embedding") << Op::Embedding << 200 << QByteArray("data: [DONE]\n\n")
                                         << ModelApiError::Kind::NoValue << "";
    QTest::newRow("no value, moderation")
        << Op::ClientModeration << 200 << QByteArray("\n\n") << ModelApiError::Kind::NoValue << "";
    // The message has to name the key that is missing, here usage, since created and choices are
    // present.
    QTest::newRow("missing a required key, edit")
        << Op::ClientEdit << 200 << QByteArray(R"({"object":"edit","created":1,"choices":[]})")
        << ModelApiError::Kind::NoValue << "usage";
    QTest::newRow("missing a required key, pretty, delete")
        << Op::FileDelete << 200 << pretty(R"({"id":"file-9","object":"file"})")
        << ModelApiError::Kind::NoValue << "deleted";
    // A purpose outside the known values makes the whole record unreadable instead of being
    // replaced by a default.
    QTest::newRow("unknown purpose, upload")
        << Op::ClientFileUpload << 200
        << QByteArray(
               R"({"id":"f","object":"file","bytes":1,"created_at":1,"filename":"a","purpose":"batch"})")
        << ModelApiError::Kind::NoValue << "purpose";
    QTest::newRow("image without url")
        << Op::ImageVariation << 200 << QByteArray(R"({"created":1,"data":[{"b64_json":"AA=="}]})")
        << ModelApiError::Kind::NoValue << "url";
    // Zero bytes are BodyMissing, while the two line feeds in the moderation row above are a body
    // without a value.
    QTest::newRow("empty body, image")
        << Op::ClientImage << 200 << QByteArray() << ModelApiError::Kind::BodyMissing << "";
}

void TstExtraEndpoints::failures()
{
    QFETCH(Op, op);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(ModelApiError::Kind, kind);
    QFETCH(QString, text);
    m_server->enqueue(ScriptedResponse::whole(status, answer));
    const RequestHandler h = handler();
    // The temporary Client lives to the end of this statement, and run() returns a finished result
    // within it, so the reference held by runOp() stays valid.
    const auto [result, error] = run(runOp(op, h, Client(h)));
    QVERIFY(!result);
    QVERIFY(error);
    QCOMPARE(error->kind(), kind);
    QVERIFY2(error->message().contains(text), qPrintable(error->message()));
    QVERIFY(!error->message().isEmpty());
    // One request in total: a failed call is not tried again.
    QCOMPARE(m_server->requests().size(), 1);
}

void TstExtraEndpoints::nonFiniteNumberIsRefusedBeforeSending()
{
    const EditProvider edits(handler());
    // JSON has no way to write NaN. No answer is queued, and the empty request list at the end
    // shows that the call stops before the network.
    const auto [edit, error]
        = run(edits.create(ModelID(Model::GPT3::textDavinciEdit001), QStringLiteral("a"),
            QStringLiteral("b"), 1, std::numeric_limits<double>::quiet_NaN(), 1.0));
    QVERIFY(!edit);
    QVERIFY(error);
    QCOMPARE(error->kind(), ModelApiError::Kind::InvalidValue);
    QVERIFY(error->message().contains(QStringLiteral("temperature")));
    QVERIFY(m_server->requests().isEmpty());
}

void TstExtraEndpoints::storedMultipartRequestIsSentAgain_data()
{
    // 0 is a file upload, 1 an image edit, and 2 reaches the default branch as an image variation.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("relay");
    QTest::newRow("file upload, own key") << 0 << false;
    QTest::newRow("file upload, relay") << 0 << true;
    QTest::newRow("image edit") << 1 << false;
    QTest::newRow("image variation") << 2 << true;
}

// A bot's stored request of a multipart type is rebuilt from its stored text and sends the
// same bytes under the same boundary.
void TstExtraEndpoints::storedMultipartRequestIsSentAgain()
{
    QFETCH(int, kind);
    QFETCH(bool, relay);
    relayKey().setValue(relay);
    // Content that could upset multipart parsing: a NUL, then a line beginning with two dashes
    // like a boundary line. The length 9 takes in the literal's own closing NUL after its 8 bytes.
    const QByteArray binary = QByteArray("\0\r\n--x\r\n", 9) + kPng;
    std::unique_ptr<MultipartRequest> original;
    switch (kind) {
    case 0:
        original = std::make_unique<UploadFileRequest>(
            UploadFileRequest::make(binary, QStringLiteral("数据.jsonl"), File::Purpose::fineTune));
        break;
    case 1:
        original = std::make_unique<CreateImageEditRequest>(CreateImageEditRequest::make(
            binary, kPng, QStringLiteral("加一顶帽子"), 1, Image::Size::fiveTwelve, std::nullopt));
        break;
    default:
        original = std::make_unique<CreateImageVariationRequest>(CreateImageVariationRequest::make(
            binary, 3, Image::Size::tenTwentyFour, QStringLiteral("u")));
        break;
    }
    // Goes through real text in both directions, so bytes that JSON text cannot hold directly have
    // to survive the trip.
    const QString text
        = QString::fromUtf8(QJsonDocument(StoredRequest::fromRequest(*original).toJson()).toJson());
    const StoredRequest stored
        = StoredRequest::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    const std::optional<QByteArray> bytes = storedMultipartBytes(stored);
    QVERIFY(bytes);

    const RequestHandler h = handler();
    const Client client(h);
    m_server->enqueue(ScriptedResponse::whole(200, kind == 0 ? kFileRecord : kImages));
    std::optional<ModelApiError> error;
    if (kind == 0) {
        // fromBody() is given the bytes alone, so the boundary for the header can only come out of
        // them.
        const auto [file, failed]
            = run(client.uploadFiles->perform(UploadFileRequest::fromBody(bytes)));
        error = failed;
        QVERIFY(!failed && file->id == QStringLiteral("file-9"));
    } else if (kind == 1) {
        const auto [images, failed]
            = run(performFirst<ImageResponse>(h, CreateImageEditRequest::fromBody(bytes)));
        error = failed;
        QVERIFY(!failed && images->data.size() == 2);
    } else {
        const auto [images, failed]
            = run(performFirst<ImageResponse>(h, CreateImageVariationRequest::fromBody(bytes)));
        error = failed;
        QVERIFY(!failed && images->data.size() == 2);
    }
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    const RecordedRequest &sent = m_server->requests().first();
    QCOMPARE(sent.path, original->path().toUtf8());
    QCOMPARE(sent.headerCount("Content-Type"), 1);
    // A fresh boundary would not match the one already inside the stored body, and the receiver
    // could then not split the parts.
    QCOMPARE(boundaryOf(sent.header("Content-Type")), original->boundary.toUtf8());
    QVERIFY(sent.body == *original->bodyData);
}

// Sets up a QCoreApplication without a GUI, whose event loop the network access needs.
QTEST_GUILESS_MAIN(TstExtraEndpoints)
#include "tst_extra_endpoints.moc"
