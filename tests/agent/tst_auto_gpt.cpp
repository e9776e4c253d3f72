// The agent loop end to end: the scripted model server streams its replies, a fake search
// service answers, and the steps, requests and history are checked.
#include "agent/agent_reply.h"
#include "agent/auto_gpt.h"
#include "foundation/deployment.h"
#include "log_capture.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"
#include "support/fake_product_server.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using quillora::test::FakeAnswer;
using quillora::test::FakeModelServer;
using quillora::test::FakeProductServer;
using quillora::test::ScriptedResponse;

// Lets a whole scripted response be a data column of the failure test.
Q_DECLARE_METATYPE(quillora::test::ScriptedResponse)

namespace {

const QString kSearchKey
    = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

// One server-sent event; the blank line at the end is what closes it.
QByteArray sse(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}

// One streamed piece of a reply in the chat completion format, carrying only a content delta.
QByteArray chatChunk(const QString &content)
{
    const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", content}}}};
    const QJsonObject chunk {{"id", "c1"}, {"object", "chat.completion.chunk"},
        {"created", 1700000000}, {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}};
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

// The reply streamed in pieces of `size` characters, so lines and words split across chunks.
ScriptedResponse streamed(const QString &reply, int size = 7)
{
    // With the default size "Final Answer: one" goes out as "Final A", "nswer: " and "one", so the
    // agent must join the pieces before it looks for marks.
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < reply.size(); at += size)
        chunks << sse(chatChunk(reply.mid(at, size)));
    chunks << QByteArray("data: [DONE]\n\n");
    return ScriptedResponse::events(chunks);
}

QJsonObject bodyOf(const quillora::test::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The content of the first message. A missing key or a body that is not JSON gives an empty
// string, so the comparison fails instead of the helper.
QString promptOf(const quillora::test::RecordedRequest &request)
{
    return bodyOf(request).value("messages").toArray().at(0).toObject().value("content").toString();
}

// The observation is a plain QString, so it is always present in the expected step, even when
// empty; thought and input can be absent.
AutoGPTChunk toolStep(const char *action, std::optional<QString> thought,
    std::optional<QString> input, const QString &observation)
{
    AutoGPTChunk step;
    step.action = QString::fromUtf8(action);
    step.thought = std::move(thought);
    step.action_input = std::move(input);
    step.observation = observation;
    return step;
}

} // namespace

class TstAutoGPT : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answersThroughSearchAndCalculator();
    void secondDemoRewritesTheQuestion();
    void unknownToolGivesEmptyObservation();
    void stopsAtTheStepLimit();
    void failedModelCallEndsWithAnErrorStep_data();
    void failedModelCallEndsWithAnErrorStep();
    void cancellationStopsEverything_data();
    void cancellationStopsEverything();

private:
    // A default agent whose clients send through the shared network manager with a dummy key. They
    // reach the fake model server through the host setting made in init().
    std::unique_ptr<AutoGPT> makeAgent()
    {
        std::unique_ptr<AutoGPT> agent(makeDefaultAutoGPT());
        agent->setClientFactory([this] {
            return Client(
                RequestHandler(m_nam, Configuration {QStringLiteral("sk-test"), std::nullopt, {}}));
        });
        // Watches the model for as long as the agent runs and fails the test on inconsistent row
        // signals or indexes.
        m_tester = std::make_unique<QAbstractItemModelTester>(agent->chunkModel());
        return agent;
    }
    // Overrides only the search address and key of the loaded deployment, for the whole process;
    // cleanup() puts the loaded values back.
    void useSearchService(const QUrl &base)
    {
        Deployment deployment = Deployment::load();
        deployment.webSearchUrl = base.toString();
        deployment.serpApiKey = kSearchKey;
        Deployment::setCurrentForTesting(deployment);
    }

    // A member, so it outlives the agents, which are local to the tests and send through it.
    QNetworkAccessManager m_nam;
    std::unique_ptr<FakeModelServer> m_model;
    std::unique_ptr<FakeProductServer> m_search;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Runs before each test and each data row, so queued replies and recorded requests never carry
// over.
void TstAutoGPT::init()
{
    m_model = std::make_unique<FakeModelServer>();
    QVERIFY(m_model->listen());
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(m_model->baseUrl().toString());
    m_search = std::make_unique<FakeProductServer>();
    QVERIFY(m_search->start());
    useSearchService(m_search->baseUrl());
}

void TstAutoGPT::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_search.reset();
    Deployment::setCurrentForTesting(Deployment::load());
}

void TstAutoGPT::answersThroughSearchAndCalculator()
{
    // Holds characters with a meaning in a URL (+, &, =, #), blanks and non-ASCII text. Unless
    // they are encoded, the query would reach the service cut or changed.
    const QString query = QStringLiteral("a+b & c=d #1 三阶");
    // The quotes around the query go back to the model in the next prompt, but neither the service
    // nor the recorded step gets to see them.
    const QString reply1
        = QStringLiteral(" I should look it up.\nAction: search\nAction Input: \"%1\"").arg(query);
    const QString reply2 = QStringLiteral(
        "Thought: now the arithmetic\nAction: calculator\nAction Input: (3.5+1.5)*2");
    const QString reply3 = QStringLiteral(
        " I now know the final answer\nFinal Answer: Max Park holds it.\n3.13 seconds.\n");
    m_model->enqueue(streamed(reply1));
    // Other piece sizes split the marks and line breaks at other places than the default does.
    m_model->enqueue(streamed(reply2, 3));
    m_model->enqueue(streamed(reply3, 5));
    // Offers both an answer box and an organic result. The observation expected below is the
    // answer box's text, so "other" must not be used.
    m_search->setHandler([](const auto &) {
        return FakeAnswer::json(
            QJsonObject {{"answer_box", QJsonObject {{"answer", "Max Park, 3.13 s"}}},
                {"organic_results", QJsonArray {QJsonObject {{"snippet", "other"}}}}});
    });

    auto agent = makeAgent();
    QSignalSpy inserted(agent->chunkModel(), &QAbstractItemModel::rowsInserted);
    LogCapture log;
    // Runs the event loop until the task is done; the fake servers answer from the same loop.
    QCoro::waitFor(agent->runDemo());

    QCOMPARE(m_model->requests().size(), 3);
    for (const auto &request : m_model->requests()) {
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).toObject().value("role").toString(), QStringLiteral("system"));
        QCOMPARE(body.value("stream").toBool(), true);
        // The model has to stop before it makes up an observation of its own; the agent appends
        // the real one.
        QCOMPARE(body.value("stop").toArray(), QJsonArray {"Observation:"});
        QCOMPARE(body.value("max_tokens").toInteger(), 2000);
        QCOMPARE(body.value("temperature").toDouble(), 0.7);
        QCOMPARE(body.value("top_p").toDouble(), 1.0);
        QCOMPARE(body.value("n").toInteger(), 1);
        QVERIFY(!body.contains("functions"));
        QVERIFY(!body.contains("user"));
    }

    // One "name: description" line for each tool, calculator first, with no line break after the
    // last.
    const QString tools = QStringLiteral("calculator: ")
        + agent->tools().value("calculator").description + QStringLiteral("\nsearch: ")
        + agent->tools().value("search").description;
    const QString prompt1 = fillTemplate(autoGPTPromptTemplate(),
        {{QStringLiteral("${question}"), autoGPTDemoQuestion()},
            {QStringLiteral("${tools}"), tools}});
    // Each prompt is the one before it plus the raw reply and the observation. Nothing is put
    // between reply and "Observation:", so the two share a line when the reply has no line break
    // at its end.
    const QString prompt2 = prompt1 + reply1 + QStringLiteral("Observation: Max Park, 3.13 s\n");
    const QString prompt3 = prompt2 + reply2 + QStringLiteral("Observation: 10\n");
    QCOMPARE(promptOf(m_model->requests().at(0)), prompt1);
    QCOMPARE(promptOf(m_model->requests().at(1)), prompt2);
    QCOMPARE(promptOf(m_model->requests().at(2)), prompt3);

    // The calculator step must not reach the service, so the three model calls lead to a single
    // search.
    QCOMPARE(m_search->count(), 1);
    QCOMPARE(m_search->last().path, QStringLiteral("/search"));
    QCOMPARE(m_search->last().query.queryItemValue("api_key", QUrl::FullyDecoded), kSearchKey);
    QCOMPARE(m_search->last().query.queryItemValue("q", QUrl::FullyDecoded), query);

    AutoGPTChunk last;
    last.final_answer = QStringLiteral("Max Park holds it.\n3.13 seconds.");
    const QList<AutoGPTChunk> expected {
        toolStep("search", std::nullopt, query, QStringLiteral("Max Park, 3.13 s")),
        toolStep("calculator", QStringLiteral("now the arithmetic"), QStringLiteral("(3.5+1.5)*2"),
            QStringLiteral("10")),
        last,
    };
    QCOMPARE(agent->chunks(), expected);
    // One insertion for each finished step, not one for each streamed piece.
    QCOMPARE(inserted.size(), 3);
    // The history keeps the question and the answer only, without the steps between them.
    QCOMPARE(agent->history(),
        QStringLiteral("Q:") + autoGPTDemoQuestion() + QStringLiteral("\nA:") + *last.final_answer
            + u'\n');

    QVERIFY(log.anyContains(QStringLiteral("🚚prompt：")));
    QVERIFY(log.anyContains(QStringLiteral("😁😁😁😁😁第 3 次\n")));
    QVERIFY(log.anyContains(QStringLiteral("🧠🧠🧠🧠🧠 Observation：10")));
    QVERIFY(log.anyContains(QStringLiteral("🍻最终答案：Max Park")));
    // The key did go out as api_key in the request, so this makes sure that the logged text leaves
    // it out.
    QVERIFY(!log.anyContains(kSearchKey));

    // A view learns from EndsRunRole which step closes a run, and gets an invalid variant for a
    // text that is absent.
    const QModelIndex final = agent->chunkModel()->index(2);
    QCOMPARE(final.data(AutoGPTChunkListModel::EndsRunRole).toBool(), true);
    QVERIFY(!final.data(AutoGPTChunkListModel::ActionRole).isValid());
    QCOMPARE(
        agent->chunkModel()->index(0).data(AutoGPTChunkListModel::EndsRunRole).toBool(), false);
}

// The first run has no history and asks at once. The second starts with one, so it spends a call
// on merging question and history: the three requests are answer, rewriting, answer.
void TstAutoGPT::secondDemoRewritesTheQuestion()
{
    m_model->enqueue(streamed(QStringLiteral("Final Answer: one")));
    m_model->enqueue(streamed(QStringLiteral("Who holds the record? ${tools}")));
    m_model->enqueue(streamed(QStringLiteral("Final Answer: two")));
    auto agent = makeAgent();
    QCoro::waitFor(agent->runDemo());
    const QString firstHistory = agent->history();
    QCoro::waitFor(agent->runDemo());

    QCOMPARE(m_model->requests().size(), 3);
    QCOMPARE(promptOf(m_model->requests().at(1)),
        fillTemplate(autoGPTMergeTemplate(),
            {{QStringLiteral("${question}"), autoGPTDemoQuestion()},
                {QStringLiteral("${history}"), firstHistory}}));
    // The rewritten question goes in untrimmed, its "${tools}" left as it is.
    const QString prompt = promptOf(m_model->requests().at(2));
    QVERIFY(prompt.endsWith(QStringLiteral("Question: Who holds the record? ${tools}\nThought:")));
    // The second entry holds the rewritten question and not the demo question that was merged.
    QCOMPARE(agent->history(),
        firstHistory + QStringLiteral("Q:Who holds the record? ${tools}\nA:two\n"));
    // One step from each run: the rewriting call adds none, and the second run keeps the step of
    // the first.
    QCOMPARE(agent->chunks().size(), 2);
}

// Tool names match by case, so "Search" is not the search tool. The run goes on with an empty
// observation and does not contact the service.
void TstAutoGPT::unknownToolGivesEmptyObservation()
{
    m_model->enqueue(streamed(QStringLiteral("Action: Search\nAction Input: x")));
    m_model->enqueue(streamed(QStringLiteral("no answer here")));
    auto agent = makeAgent();
    // The second reply has neither action nor answer. That ends the run with an empty result
    // rather than an error or another call.
    QCOMPARE(QCoro::waitFor(agent->run(QStringLiteral("q"))), QString());
    QCOMPARE(m_search->count(), 0);
    QVERIFY(promptOf(m_model->requests().at(1))
                .endsWith(QStringLiteral("Action Input: xObservation: \n")));
    AutoGPTChunk last;
    // Present but empty, which marks the step as final; an absent answer would not compare equal.
    last.final_answer = QString();
    QCOMPARE(agent->chunks(),
        (QList<AutoGPTChunk> {toolStep("Search", std::nullopt, QStringLiteral("x"), {}), last}));
}

void TstAutoGPT::stopsAtTheStepLimit()
{
    // Two replies more than the limit allows, so it is the limit that ends the run and not an
    // empty queue.
    for (int i = 0; i < AutoGPT::kMaxModelCalls + 2; ++i)
        m_model->enqueue(streamed(QStringLiteral("Action: calculator\nAction Input: 1+%1").arg(i)));
    auto agent = makeAgent();
    QCoro::waitFor(agent->runDemo());

    QCOMPARE(m_model->requests().size(), AutoGPT::kMaxModelCalls);
    // One step for each model call, then the step that reports the limit.
    QCOMPARE(agent->chunks().size(), AutoGPT::kMaxModelCalls + 1);
    // Step 9 had the input 1+9, so its observation is 10; this also shows that the steps are in
    // order.
    QCOMPARE(agent->chunks().at(9).observation, std::optional<QString>(QStringLiteral("10")));
    AutoGPTChunk limit;
    limit.error = QStringLiteral("已达到最大步数");
    QCOMPARE(agent->chunks().last(), limit);
    // A run that ends without an answer adds nothing to the history.
    QVERIFY(agent->history().isEmpty());
}

void TstAutoGPT::failedModelCallEndsWithAnErrorStep_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("message");

    QTest::newRow("error body") << ScriptedResponse::whole(
        500, R"({"error":{"message":"model overloaded","type":"server_error"}})")
                                << "model overloaded";
    // The text that arrives holds a complete action, yet the connection breaks before the stream
    // is finished. The action must not be carried out, so the test expects no search and no
    // thought or action in the step.
    ScriptedResponse cut = ScriptedResponse::events(
        {sse(chatChunk("Thought: go\nAction: search\nAction Input: x"))});
    cut.ending = ScriptedResponse::Ending::CloseAbruptly;
    // An empty message means that the wording is left open; some error text is still required.
    QTest::newRow("cut-off stream") << cut << "";
}

void TstAutoGPT::failedModelCallEndsWithAnErrorStep()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    m_model->enqueue(response);
    auto agent = makeAgent();
    QCoro::waitFor(agent->runDemo());

    QCOMPARE(m_model->requests().size(), 1);
    QCOMPARE(m_search->count(), 0);
    QCOMPARE(agent->chunks().size(), 1);
    const AutoGPTChunk &step = agent->chunks().first();
    QVERIFY(step.error && !step.error->isEmpty());
    if (!message.isEmpty())
        QVERIFY2(step.error->contains(message), qPrintable(*step.error));
    // The failed step carries the error alone, and it still closes the run for the view.
    QVERIFY(!step.final_answer && !step.action && !step.thought);
    QCOMPARE(agent->chunkModel()->index(0).data(AutoGPTChunkListModel::EndsRunRole).toBool(), true);
    QVERIFY(agent->history().isEmpty());
}

// Crosses the two places where a run can be waiting, model stream and search request, with the two
// ways to end it, cancel() and destruction.
void TstAutoGPT::cancellationStopsEverything_data()
{
    QTest::addColumn<bool>("midSearch");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("mid-stream, cancelled") << false << false;
    QTest::newRow("mid-stream, agent destroyed") << false << true;
    QTest::newRow("mid-search, cancelled") << true << false;
    QTest::newRow("mid-search, agent destroyed") << true << true;
}

void TstAutoGPT::cancellationStopsEverything()
{
    QFETCH(bool, midSearch);
    QFETCH(bool, destroy);
    // The search service answers nothing, so the search is running when the run is cancelled.
    FakeModelServer search;
    QVERIFY(search.listen());
    // Takes the place of the service from init(). A model server serves here because its scripted
    // responses can hang.
    useSearchService(search.baseUrl());
    ScriptedResponse hang = ScriptedResponse::events({});
    hang.ending = ScriptedResponse::Ending::Hang;
    search.enqueue(hang);

    // The server that holds the open request and has to see it aborted.
    FakeModelServer &cut = midSearch ? search : *m_model;
    if (midSearch) {
        m_model->enqueue(streamed(QStringLiteral("Action: search\nAction Input: x")));
    } else {
        // The stream stops in the middle of a word and stays open, so the agent is still waiting
        // for the rest.
        ScriptedResponse partial = ScriptedResponse::events({sse(chatChunk("Action: sea"))});
        partial.ending = ScriptedResponse::Ending::Hang;
        m_model->enqueue(partial);
    }
    // Would be fetched if the run went on after the cancellation; the request counts below show
    // that it is not.
    m_model->enqueue(streamed(QStringLiteral("Final Answer: too late")));

    auto agent = makeAgent();
    // Kept instead of awaited, so the test can act while the run is suspended and later check that
    // it finished.
    QCoro::Task<> demo = agent->runDemo();
    // Ending the run before the request has arrived would leave nothing to abort.
    QTRY_COMPARE(cut.requests().size(), 1);
    if (destroy) {
        // The tester goes first, since it watches a model that belongs to the agent.
        m_tester.reset();
        agent.reset();
    } else {
        agent->cancel();
    }
    // The abort as seen by the server shows that the connection was really closed, not just that
    // its result was ignored.
    QTRY_COMPARE(cut.clientAborts(), 1);
    // The task has to finish even when its agent is gone, or whoever awaits it would hang.
    QTRY_VERIFY(demo.isReady());
    QTest::qWait(100); // room for a request that must not come
    QCOMPARE(m_model->requests().size(), 1);
    QCOMPARE(search.requests().size(), midSearch ? 1 : 0);
    // Null in the rows that destroy the agent, which leaves no state to check there.
    if (agent) {
        QVERIFY(agent->isCancelled());
        QVERIFY(agent->chunks().isEmpty());
        QVERIFY(agent->history().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstAutoGPT)
#include "tst_auto_gpt.moc"
