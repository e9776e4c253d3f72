// A conversation's speech: answers spoken after live voice input or by the setting, voice
// input that sends only the transcript of a session the user ended, and stops that silence
// everything queued.
#include "bots/default_requests.h"
#include "chat/speech_handler.h"
#include "chat/speech_recognizer.h"
#include "chat/speech_synthesizer.h"
#include "chat/view_model.h"
#include "chat/wav_audio.h"
#include "foundation/chat_config.h"
#include "foundation/settings_keys.h"
#include "store/core_data_stack.h"
#include "store/model_api_settings.h"
#include "support/fake_model_server.h"
#include "support/fake_recognizer.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using quillora::test::FakeModelServer;
using quillora::test::FakeRecognizer;
using quillora::test::ScriptedResponse;

namespace {

// Plays nothing; ends at once or when stopped.
class FakeAudioOutput : public SpeechAudioOutput
{
public:
    // Static because outputs are built inside a factory, where a test cannot reach the object
    // itself. init() sets it back to true, since one test turns it off.
    static inline bool endAtOnce = true;
    // The end is queued, so done arrives from the event loop after play() has returned, and is
    // dropped if this object is destroyed first. With endAtOnce false nothing but stop() ends the
    // utterance, which keeps it playing for as long as a test needs.
    void play(const QByteArray &) override
    {
        if (endAtOnce)
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT done(true, {}); }, Qt::QueuedConnection);
    }
    void stop() override { Q_EMIT done(true, {}); }
};

// The cloud voice on 127.0.0.1: keeps the text of every SSML request.
struct FakeSpeechService
{
    QHttpServer server;
    quint16 port = 0;
    QStringList spoken;

    FakeSpeechService()
    {
        // The handler captures this, so the object must stay where it was built; the fixture holds
        // it through a unique_ptr.
        server.route("/cognitiveservices/v1", QHttpServerRequest::Method::Post,
            [this](const QHttpServerRequest &r) {
                // The text is kept before the reply is made, so spoken counts requests, whether or
                // not their sound is ever played to the end.
                spoken << QString::fromUtf8(r.body());
                WavAudio wav;
                wav.sampleRate = 24000;
                wav.channels = 1;
                wav.pcm = QByteArray(480, '\0');
                return QHttpServerResponse(QByteArray("audio/x-wav"), wav.toWav());
            });
        // Port 0 lets the system pick a free port. A failed listen() gives 0, which init() checks
        // for.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
};

// Builds one complete event stream: a single chunk with the text as its delta, then the [DONE]
// mark. Two of these in one response therefore put a [DONE] between the two texts.
QByteArray answerStream(const QString &text)
{
    const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", text}}}};
    const QJsonObject chunk {{"id", "c"}, {"object", "chat.completion.chunk"},
        {"created", 1700000000}, {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\ndata: [DONE]\n\n";
}

// Takes the last message whatever its role, so it suits requests that end with the user's message.
// The content may be a plain string or an array of parts, of which the first part's text is used.
// The messages array must not be empty, because last() needs an element.
QString lastUserText(const quillora::test::RecordedRequest &request)
{
    const QJsonArray messages
        = QJsonDocument::fromJson(request.body).object().value("messages").toArray();
    const QJsonValue content = messages.last().toObject().value("content");
    return content.isString() ? content.toString()
                              : content.toArray().first().toObject().value("text").toString();
}

} // namespace

class TstViewModelSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void liveVoiceSendsTheFinalTranscriptAndSpeaksTheAnswer();
    void nothingIsSentWithoutAnEndedSession_data();
    void nothingIsSentWithoutAnEndedSession();
    void settingSpeaksStreamedAnswersOnce();
    void readAloudCutsShortAndStopSilencesTheQueue();
    void liveChatNeedsATrueFlagAndNoStreamingAnswer();

private:
    std::unique_ptr<ViewModel> makeViewModel();

    // One directory serves the whole run; m_run gives each test or data row its own database in
    // it, s-1.sqlite, then s-2.sqlite and so on.
    QTemporaryDir m_dir;
    std::unique_ptr<CoreDataStack> m_store;
    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<FakeSpeechService> m_speech;
    // View models get a plain pointer to it, so it has to outlive them: they are locals of the
    // tests, while this is a member shared by all tests.
    FakeRecognizer m_recognizer;
    int m_run = 0;
};

// Both fake servers must be listening before their addresses go into the settings, because their
// ports are not known earlier.
void TstViewModelSpeech::init()
{
    m_store = std::make_unique<CoreDataStack>(
        m_dir.filePath(QStringLiteral("s-%1.sqlite").arg(++m_run)));
    m_server = std::make_unique<FakeModelServer>();
    QVERIFY(m_server->listen());
    useAzureAPIKey().setValue(false);
    customHostKey().setValue(m_server->baseUrl().toString());
    keys::autoSpeakResponse().setValue(false);
    m_speech = std::make_unique<FakeSpeechService>();
    QVERIFY(m_speech->port != 0);
    SpeechSynthesizer::setEndpointOverride(
        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_speech->port)));
    SpeechSynthesizer::setAudioOutputFactory([] { return std::make_unique<FakeAudioOutput>(); });
    ChatConfig::setSpeechSubscriptionKey(QStringLiteral("0123456789abcdef0123456789abcdef"));
    ChatConfig::setSpeechRegion(QStringLiteral("eastus"));
    FakeAudioOutput::endAtOnce = true;
    // The recognizer is shared between tests, so counts such as starts == 1 hold only if they
    // begin at zero here.
    m_recognizer.starts = m_recognizer.stops = m_recognizer.cancels = 0;
    m_recognizer.listening = false;
}

// The overrides go first, so that no setting still points at the fake voice when its server is
// destroyed. The store goes last; view models hold a plain pointer to it, but they are locals and
// already gone.
void TstViewModelSpeech::cleanup()
{
    SpeechSynthesizer::setEndpointOverride({});
    SpeechSynthesizer::setAudioOutputFactory({});
    ChatConfig::resetForTesting();
    m_speech.reset();
    m_server.reset();
    m_store.reset();
}

// The model keeps plain pointers to the store and the recognizer, so the caller must drop it
// before cleanup(). Notices go to a sink that discards them.
std::unique_ptr<ViewModel> TstViewModelSpeech::makeViewModel()
{
    const Bot bot = m_store
                        ->insertBot(makeChatBot(QStringLiteral("语音"), {}, {}, true, 3),
                            BotType::conversaion())
                        .value();
    auto vm = std::make_unique<ViewModel>(ViewModel::PairKind::Chat, false, bot, m_store.get());
    vm->setNoticeSink([](const QString &, double) {});
    vm->setSpeechRecognizer(&m_recognizer);
    return vm;
}

void TstViewModelSpeech::liveVoiceSendsTheFinalTranscriptAndSpeaksTheAnswer()
{
    auto vm = makeViewModel();
    m_server->enqueue(ScriptedResponse::events({answerStream(QStringLiteral("我很好"))}));
    vm->startLiveChat(true);
    QVERIFY(vm->liveChatMode());
    QVERIFY(vm->speechHandler());
    QCOMPARE(m_recognizer.starts, 1);
    Q_EMIT m_recognizer.partialText(QStringLiteral("你"));
    QCOMPARE(vm->inputMessage(), QStringLiteral("你"));

    // The same call with true starts a session and, while one is running, ends it.
    vm->startLiveChat(true); // the user ends the session
    QVERIFY(!vm->liveChatMode());
    QVERIFY(m_server->requests().isEmpty()); // never the partial text
    // The final text arrives after the session has ended, and it is this signal that triggers the
    // request.
    Q_EMIT m_recognizer.finalText(QStringLiteral("你好吗"));

    QTRY_COMPARE(m_server->requests().size(), 1);
    QCOMPARE(lastUserText(m_server->requests().first()), QStringLiteral("你好吗"));
    QTRY_COMPARE(m_speech->spoken.size(), 1);
    QVERIFY(m_speech->spoken.first().contains(QStringLiteral("我很好")));
    // Wait for the flag to clear before sending again; otherwise the typed message below could
    // still fall under the spoken exchange.
    QTRY_VERIFY(!vm->speechHandler()->shouldSpeakUseAzure());
    // The question and its answer count as one entry.
    QCOMPARE(vm->messages()->count(), 1);

    // A message typed afterwards is not spoken: the flag belonged to that one exchange.
    m_server->enqueue(ScriptedResponse::events({answerStream(QStringLiteral("安静"))}));
    vm->setInputMessage(QStringLiteral("打字"));
    QCoro::waitFor(vm->submitInputTask());
    // A fixed wait, because the test is for something that must not happen: QTRY_COMPARE would
    // pass at once with the count still at 1.
    QTest::qWait(50);
    QCOMPARE(m_speech->spoken.size(), 1);
}

void TstViewModelSpeech::nothingIsSentWithoutAnEndedSession_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("recognition failed") << "failed";
    QTest::newRow("recording failed") << "recording";
    QTest::newRow("screen went away") << "screen";
    QTest::newRow("conversation closed") << "closed";
}

// In each row the session stops without the user ending it, and a final text still arrives
// afterwards. It must not turn into a request.
void TstViewModelSpeech::nothingIsSentWithoutAnEndedSession()
{
    QFETCH(QString, ending);
    auto vm = makeViewModel();
    vm->startLiveChat(true);
    Q_EMIT m_recognizer.partialText(QStringLiteral("半句"));
    if (ending == QLatin1String("failed"))
        Q_EMIT m_recognizer.requestFailed(QStringLiteral("no model"));
    else if (ending == QLatin1String("recording"))
        Q_EMIT m_recognizer.recordingFailed();
    else if (ending == QLatin1String("screen"))
        vm->screenDisappeared();
    else
        vm.reset();
    // In the closed row the model is already destroyed while the recognizer lives on, so this
    // signal must find no receiver left.
    Q_EMIT m_recognizer.finalText(QStringLiteral("半句话"));
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
    if (vm && ending == QLatin1String("screen"))
        QVERIFY(!vm->speechHandler());
}

void TstViewModelSpeech::settingSpeaksStreamedAnswersOnce()
{
    keys::autoSpeakResponse().setValue(true);
    auto vm = makeViewModel();
    // Two streamed pieces in one response must lead to one speech request, not one for each piece.
    m_server->enqueue(ScriptedResponse::events(
        {answerStream(QStringLiteral("第一段")), answerStream(QStringLiteral("第二段"))}));
    QVERIFY(QCoro::waitFor(vm->send(QStringLiteral("说"))).isAnswer());
    QTRY_COMPARE(m_speech->spoken.size(), 1);
    QVERIFY(m_speech->spoken.first().contains(QStringLiteral("第一段")));

    // A single-shot answer is spoken only after live voice input, not by the setting.
    m_server->enqueue(ScriptedResponse::whole(200,
        R"({"id":"c","object":"chat.completion","created":1,"model":"gpt-3.5-turbo","choices":[{"index":0,"message":{"role":"assistant","content":"整段"}}]})"));
    QVERIFY(QCoro::waitFor(vm->send(QStringLiteral("说"), {}, false)).isAnswer());
    QTest::qWait(50);
    QCOMPARE(m_speech->spoken.size(), 1);
}

void TstViewModelSpeech::readAloudCutsShortAndStopSilencesTheQueue()
{
    // Keeps the first utterance playing, so that the next ones have to wait in the queue.
    FakeAudioOutput::endAtOnce = false;
    auto vm = makeViewModel();
    QVERIFY(!vm->speechHandler());
    vm->speak(QStringLiteral("第一句"));
    QVERIFY(vm->speechHandler());
    QTRY_VERIFY(vm->speechHandler()->isSpeaking());
    QTRY_COMPARE(m_speech->spoken.size(), 1);
    vm->speechHandler()->speak(QStringLiteral("排队一"));
    vm->speechHandler()->speak(QStringLiteral("排队二"));
    QCOMPARE(vm->speechHandler()->queuedUtterances(), 2);

    // Reading another text aloud cuts short what plays and what waits.
    vm->speak(QStringLiteral("第二句"));
    // The second request to the voice service must be the new text. Had a queued text survived, it
    // would have been sent instead and last() would hold it.
    QTRY_COMPARE(m_speech->spoken.size(), 2);
    QVERIFY(m_speech->spoken.last().contains(QStringLiteral("第二句")));

    vm->speechHandler()->speak(QStringLiteral("排队三"));
    vm->stop();
    // Checked without waiting: stop() has to empty the queue and end the playing utterance before
    // it returns.
    QCOMPARE(vm->speechHandler()->queuedUtterances(), 0);
    QVERIFY(!vm->speechHandler()->isSpeaking());
}

void TstViewModelSpeech::liveChatNeedsATrueFlagAndNoStreamingAnswer()
{
    auto vm = makeViewModel();
    // The speech handler is created on demand, so its absence shows that neither an empty nor a
    // false flag got as far as starting a session.
    vm->startLiveChat(std::nullopt);
    vm->startLiveChat(false);
    QVERIFY(!vm->speechHandler());
    QVERIFY(!vm->liveChatMode());

    // A response without events that stays open keeps the answer in its streaming state until
    // stop() is called.
    ScriptedResponse hang = ScriptedResponse::events({});
    hang.ending = ScriptedResponse::Ending::Hang;
    m_server->enqueue(hang);
    auto task = vm->send(QStringLiteral("长答案"));
    QTRY_VERIFY(vm->isLastMessageStreaming());
    vm->startLiveChat(true);
    QVERIFY(!vm->speechHandler());
    // Must come before waitFor(), which would otherwise wait for an answer that never ends.
    vm->stop();
    QCoro::waitFor(std::move(task));
    QCOMPARE(m_recognizer.starts, 0);
}

QTEST_MAIN(TstViewModelSpeech)
#include "tst_view_model_speech.moc"
