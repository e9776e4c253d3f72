/*
 * Drives the speech handler in both directions, reading text aloud and taking live voice input,
 * against a local HTTP service, a fake sound output and a fake recognizer. For reading, text goes
 * from speak() into a queue, becomes one request, and the returned audio goes to the output, whose
 * end lets the next text start. For listening, the tests emit the recognizer's signals themselves
 * and watch what reaches the conversation's input and what is sent. Endpoint, output factory and
 * configuration are shared by the whole process, so init() sets them before a handler is made and
 * cleanup() takes them back.
 */
#include "chat/audio_module.h"
#include "chat/speech_handler.h"
#include "chat/speech_recognizer.h"
#include "chat/speech_synthesizer.h"
#include "chat/wav_audio.h"
#include "foundation/chat_config.h"
#include "platform/bounded_reply.h"
#include "platform/native_module.h"
#include "platform/secret_store.h"
#include "support/endless_server.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using quillora::test::EndlessServer;

namespace {

// 32 hexadecimal digits, a shape the configuration check accepts.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Plays nothing: keeps what it was given and ends when the test says, or at once.
class FakeAudioOutput : public SpeechAudioOutput
{
public:
    // Static because the factory makes the outputs out of the test's reach. Through these lists a
    // test sees what was played and ends the one that is playing.
    static inline QList<QByteArray> played;
    static inline QList<FakeAudioOutput *> playing;
    static inline bool endAtOnce = true;

    // Takes itself off the list, so playing holds no pointer to a destroyed output.
    ~FakeAudioOutput() override { playing.removeAll(this); }
    void play(const QByteArray &wav) override
    {
        played << wav;
        playing << this;
        // The end is queued so that done arrives after play() has returned, as with a real device.
        // With this as context, the call is dropped if the output is destroyed first.
        if (endAtOnce)
            QMetaObject::invokeMethod(
                this, [this] { end(true); }, Qt::QueuedConnection);
    }
    // A stop reports a normal end. The Canceled result seen in stopCancelsCurrentAndQueued() must
    // therefore come from the speaking side, not from the output.
    void stop() override { end(true); }
    void end(bool ok)
    {
        // Leaving the list comes first and doubles as the guard: a second end() or a stop() after
        // the end finds nothing and emits nothing. It also means listeners of done already see the
        // output as no longer playing.
        if (!playing.removeAll(this))
            return;
        Q_EMIT done(ok, ok ? QString() : u"device gone"_qs);
    }
};

// The speech service on 127.0.0.1: records each request and answers with a short WAVE file,
// or with the status the test asks for.
struct FakeSpeechService
{
    QHttpServer server;
    quint16 port = 0;
    struct Request
    {
        QHash<QByteArray, QByteArray> headers;
        QString body;
    };
    QList<Request> requests;
    int status = 200;

    static QByteArray audio()
    {
        WavAudio wav;
        wav.sampleRate = 24000;
        wav.channels = 1;
        // 480 bytes are 240 samples of 16 bits, which at 24000 a second last 10 ms of silence.
        wav.pcm = QByteArray(480, '\0');
        return wav.toWav();
    }

    FakeSpeechService()
    {
        // The route captures this, so the service has to stay at one address. The test class holds
        // it by pointer.
        server.route("/cognitiveservices/v1", QHttpServerRequest::Method::Post,
            [this](const QHttpServerRequest &r) {
                Request rec;
                // Header names are case-insensitive in HTTP, so they are stored in lower case and
                // the tests look them up that way.
                for (const auto &[name, value] : r.headers())
                    rec.headers.insert(name.toLower(), value);
                rec.body = QString::fromUtf8(r.body());
                // Recorded before the status is looked at, so refused requests are counted too.
                requests << rec;
                if (status != 200)
                    return QHttpServerResponse(QByteArray("text/plain"), QByteArray("key refused"),
                        QHttpServerResponse::StatusCode(status));
                return QHttpServerResponse(QByteArray("audio/x-wav"), audio());
            });
        // Port 0 lets the system choose a free one. A result of 0 means that listening failed,
        // which init() checks.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
};

// Emits nothing on its own except the refusal of a language. Tests emit texts and failures by
// hand, which lets them choose the moment, even after a stop or a cancel.
class FakeRecognizer : public SpeechRecognizer
{
public:
    QString lang;
    bool listening = false;
    int starts = 0, stops = 0, cancels = 0;
    QStringList modelLanguages; // empty: every language
    void setLanguage(const QString &code) override { lang = code; }
    bool canRecognize(const QString &code) const override
    {
        return modelLanguages.isEmpty() || modelLanguages.contains(code);
    }
    QString language() const override { return lang; }
    bool isListening() const override { return listening; }
    void startListening() override
    {
        ++starts;
        // The refusal is emitted from inside startListening(), so the handler gets it before its
        // own call returns. The start is counted all the same, and listening stays false.
        if (!canRecognize(lang)) {
            Q_EMIT requestFailed(u"no offline speech model for "_qs + lang);
            return;
        }
        listening = true;
    }
    void stopListening() override
    {
        // No final text follows by itself, so a test can look at the state between the stop and
        // the transcript.
        listening = false;
        ++stops;
    }
    void cancel() override
    {
        listening = false;
        ++cancels;
    }
};

// A conversation's side of the bindings.
struct Conversation
{
    QString input;
    bool liveMode = false;
    ChineseVoice voice = ChineseVoice::zh_CN_XiaoxiaoNeural_female;
    QStringList sent;

    // The order is fixed by position: read input, write input, read live mode, write live mode,
    // voice, send. Sending takes no text and uses whatever the input holds, so the handler must
    // write the transcript there first. The lambdas point at this object, so it has to outlive the
    // handler; tests declare it first for that reason.
    SpeechHandlerBindings bindings()
    {
        return {
            [this] { return input; },
            [this](const QString &t) { input = t; },
            [this] { return liveMode; },
            [this](bool on) { liveMode = on; },
            [this] { return voice; },
            [this] { sent << input; },
        };
    }
};

} // namespace

// Each test gets a new service and a reset configuration, while the recognizer object stays the
// same throughout and has its counters cleared.
class TstSpeechHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void configurationIsChecked_data();
    void configurationIsChecked();
    void textIsEscapedInsideSsml();
    void requestCarriesKeyVoiceAndText();
    void utterancesRunOneAfterAnother();
    void emptyTextSpeaksNothing();
    void noSynthesizerQueuesNothing_data();
    void noSynthesizerQueuesNothing();
    void keyFromSecretStoreWins();
    void serviceRefusalIsCancellationThenNextRuns();
    void playbackFailureIsReported();
    void endlessAudioStopsAtItsCap_data();
    void endlessAudioStopsAtItsCap();
    void realAudioOutputEnds();
    void stopCancelsCurrentAndQueued();
    void voiceChangeKeepsQueuedVoice();
    void failedReconfigurationKeepsPreviousVoice();
    void teardownCancelsQueuedUtterances();
    void finalTranscriptOfEndedSessionIsSent();
    void liveSessionOutcomes_data();
    void liveSessionOutcomes();
    void lastHandlerReceivesRecognizer();
    void languageWithoutModelTurnsLiveModeOff();
    void voiceLanguageGoesToRecognizer();
    void withoutTheAudioModuleTheUserIsTold();

private:
    std::unique_ptr<FakeSpeechService> m_service;
    // Handlers keep a pointer to it and are local to the tests, so this member outlives them.
    FakeRecognizer m_recognizer;
    QStringList m_banners;

    // The handler reads the voice, key and region while it is constructed, so a test must set them
    // before calling this. Later changes need configureVoice().
    std::unique_ptr<SpeechHandler> makeHandler(Conversation &c)
    {
        auto h = std::make_unique<SpeechHandler>(c.bindings(), &m_recognizer);
        h->setBannerSink([this](const QString &t) { m_banners << t; });
        return h;
    }
};

void TstSpeechHandler::init()
{
    // The service comes first because the endpoint set below needs its port.
    m_service = std::make_unique<FakeSpeechService>();
    QVERIFY(m_service->port != 0);
    SpeechSynthesizer::setEndpointOverride(
        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_service->port)));
    SpeechSynthesizer::setAudioOutputFactory([] { return std::make_unique<FakeAudioOutput>(); });
    ChatConfig::setSpeechSubscriptionKey(kKey);
    ChatConfig::setSpeechRegion(u"eastus"_qs);
    FakeAudioOutput::played.clear();
    FakeAudioOutput::endAtOnce = true;
    m_banners.clear();
    // lang is not reset here, as a new handler sets it from its voice.
    m_recognizer.starts = m_recognizer.stops = m_recognizer.cancels = 0;
    m_recognizer.listening = false;
    m_recognizer.modelLanguages.clear();
}

void TstSpeechHandler::cleanup()
{
    // These settings are static and would reach into the next test. An empty value brings back the
    // default: the address built from the region, and playback through Qt Multimedia.
    SpeechSynthesizer::setEndpointOverride({});
    SpeechSynthesizer::setAudioOutputFactory({});
    ChatConfig::resetForTesting();
    // The server goes last, once the endpoint no longer points at it.
    m_service.reset();
}

void TstSpeechHandler::configurationIsChecked_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << kKey << u"eastus"_qs << true;
    // The region becomes the first part of the host name, so "eastus" gives
    // eastus.tts.speech.microsoft.com. A dot or "#" would change which host is addressed, so such
    // a region is rejected.
    QTest::newRow("region naming another host") << kKey << u"evil.com#"_qs << false;
    QTest::newRow("region with a dot") << kKey << u"eastus.attacker"_qs << false;
    QTest::newRow("region in capitals") << kKey << u"EastUS"_qs << false;
    QTest::newRow("no region") << kKey << QString() << false;
    QTest::newRow("no key") << QString() << u"eastus"_qs << false;
    // The key travels as a header value, where a line break would start another header.
    QTest::newRow("key with a header break") << kKey + u"\r\nX: y"_qs << u"eastus"_qs << false;
}

void TstSpeechHandler::configurationIsChecked()
{
    QFETCH(QString, key);
    QFETCH(QString, region);
    QFETCH(bool, accepted);
    // The override from init() would hide the address built from the region. Nothing is requested
    // here, so no server is needed.
    SpeechSynthesizer::setEndpointOverride({});
    QString error;
    const auto s = SpeechSynthesizer::create({key, region, u"zh-CN-XiaoxiaoNeural"_qs, {}}, &error);
    QCOMPARE(bool(s), accepted);
    // An error text is given exactly when no synthesizer is returned.
    QCOMPARE(error.isEmpty(), accepted);
    if (s)
        QCOMPARE(s->endpoint(),
            QUrl(u"https://eastus.tts.speech.microsoft.com/cognitiveservices/v1"_qs));
}

void TstSpeechHandler::textIsEscapedInsideSsml()
{
    // The text closes the voice element and opens another. Escaped, it stays text inside the one
    // voice. The control character \x01 is not allowed in XML 1.0 and turns into a space.
    const QString ssml = SpeechSynthesizer::ssml(
        u"a<b>&\"c'</voice><voice name=\"x\">\x01"_qs, u"zh-CN-XiaoxiaoNeural"_qs, u"zh-CN"_qs);
    QCOMPARE(ssml,
        u"<speak version=\"1.0\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang=\"zh-CN\">"
        "<voice name=\"zh-CN-XiaoxiaoNeural\">a&lt;b&gt;&amp;&quot;c&apos;&lt;/voice&gt;&lt;voice "
        "name=&quot;x&quot;&gt; </voice></speak>"_qs);
}

void TstSpeechHandler::requestCarriesKeyVoiceAndText()
{
    Conversation c;
    // A voice of another language than the default shows that both the voice name and xml:lang
    // follow the conversation.
    c.voice = ChineseVoice::zh_HK_HiuMaanNeural_female;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"你好 <world> & co"_qs);
    QVERIFY(done.wait());
    QCOMPARE(done.first().at(1).value<SpeechResult>().reason, SpeechResult::Reason::Completed);
    QCOMPARE(m_service->requests.size(), 1);
    const auto &r = m_service->requests.first();
    QCOMPARE(r.headers.value("ocp-apim-subscription-key"), kKey.toLatin1());
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/ssml+xml"));
    QCOMPARE(r.headers.value("x-microsoft-outputformat"), QByteArray("riff-24khz-16bit-mono-pcm"));
    QVERIFY(r.body.contains(
        u"<voice name=\"zh-HK-HiuMaanNeural\">你好 &lt;world&gt; &amp; co</voice>"_qs));
    QVERIFY(r.body.contains(u"xml:lang=\"zh-HK\""_qs));
    // The output gets the service's bytes unchanged, WAVE header included.
    QCOMPARE(FakeAudioOutput::played, QList<QByteArray> {FakeSpeechService::audio()});
    QCOMPARE(m_banners, QStringList {u"开始朗读"_qs});
}

void TstSpeechHandler::utterancesRunOneAfterAnother()
{
    // Outputs now stay open until the test ends them, so an overlap would be visible.
    FakeAudioOutput::endAtOnce = false;
    Conversation c;
    auto h = makeHandler(c);
    QStringList started;
    connect(h.get(), &SpeechHandler::utteranceStarted, this, [&](const QString &t) {
        QVERIFY(FakeAudioOutput::playing.isEmpty()); // the one before has ended
        started << t;
    });
    h->speak(u"one"_qs);
    h->speak(u"two"_qs);
    h->speak(u"three"_qs);
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
        // The next text is not requested ahead of time: while the first plays there is one
        // request, and the second is sent after the first has ended.
        QCOMPARE(m_service->requests.size(), i + 1);
        FakeAudioOutput::playing.first()->end(true);
    }
    QTRY_COMPARE(h->isSpeaking(), false);
    QCOMPARE(started, (QStringList {u"one"_qs, u"two"_qs, u"three"_qs}));
    // Each utterance shows its own banner when it starts.
    QCOMPARE(m_banners.size(), 3);
    QVERIFY(m_service->requests[1].body.contains(u">two</voice>"_qs));
}

void TstSpeechHandler::emptyTextSpeaksNothing()
{
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(QString());
    // The finish is signalled from inside speak(), without a turn of the event loop, so a caller
    // waiting for it is not left hanging.
    QCOMPARE(done.size(), 1);
    QVERIFY(m_banners.isEmpty());
    // Gives a request sent by mistake time to arrive before the count is checked.
    QTest::qWait(50);
    QVERIFY(m_service->requests.isEmpty());
}

void TstSpeechHandler::noSynthesizerQueuesNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("region");
    QTest::newRow("no key") << QString() << u"eastus"_qs;
    QTest::newRow("malformed key") << u"not a key!"_qs << u"eastus"_qs;
    QTest::newRow("no region") << kKey << QString();
    QTest::newRow("malformed region") << kKey << u"east us"_qs;
}

// Nothing is spoken, and the user is told once why.
void TstSpeechHandler::noSynthesizerQueuesNothing()
{
    QFETCH(QString, key);
    QFETCH(QString, region);
    // Replaces the valid values from init() before the handler reads them.
    ChatConfig::setSpeechSubscriptionKey(key);
    ChatConfig::setSpeechRegion(region);
    Conversation c;
    auto h = makeHandler(c);
    QVERIFY(!h->synthesizer());
    h->speak(u"hello"_qs);
    h->speak(u"again"_qs);
    QCOMPARE(h->queuedUtterances(), 0);
    QVERIFY(!h->isSpeaking());
    // Two calls to speak() give one banner, and its text is the same whether a value is missing or
    // malformed.
    QCOMPARE(m_banners, QStringList {u"无法朗读：语音服务的密钥或区域缺失或不正确"_qs});
    QVERIFY(m_service->requests.isEmpty());
}

void TstSpeechHandler::keyFromSecretStoreWins()
{
    const QString stored = u"fedcba9876543210fedcba9876543210"_qs;
    // kKey is still configured, so the request shows which of the two sources is preferred.
    SecretStore::shared().setValue(QString::fromLatin1(SpeechHandler::kSecretKeyName), stored);
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"hi"_qs);
    QVERIFY(done.wait());
    // Removed before the comparisons, as a failing one leaves the test at once and the shared
    // store would keep the key for later tests. cleanup() does not touch it.
    SecretStore::shared().setValue(
        QString::fromLatin1(SpeechHandler::kSecretKeyName), std::nullopt);
    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(
        m_service->requests.first().headers.value("ocp-apim-subscription-key"), stored.toLatin1());
}

void TstSpeechHandler::serviceRefusalIsCancellationThenNextRuns()
{
    m_service->status = 401;
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"first"_qs);
    h->speak(u"second"_qs);
    // The first refusal does not block the queue: the second text is still requested and gets its
    // own result.
    QTRY_COMPARE(done.size(), 2);
    const SpeechResult first = done.first().at(1).value<SpeechResult>();
    // A refusal by the service counts as Canceled, while a playback error or oversized audio
    // counts as Failed. The detail carries both the status and the body of the answer.
    QCOMPARE(first.reason, SpeechResult::Reason::Canceled);
    QVERIFY2(first.detail.contains(u"401"_qs) && first.detail.contains(u"key refused"_qs),
        qPrintable(first.detail));
    QCOMPARE(m_service->requests.size(), 2);
    QVERIFY(FakeAudioOutput::played.isEmpty());
}

void TstSpeechHandler::playbackFailureIsReported()
{
    FakeAudioOutput::endAtOnce = false;
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"hello"_qs);
    QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
    // The service has answered properly and the device breaks during playback, which gives Failed.
    FakeAudioOutput::playing.first()->end(false);
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first().at(1).value<SpeechResult>().reason, SpeechResult::Reason::Failed);
}

void TstSpeechHandler::endlessAudioStopsAtItsCap_data()
{
    quillora::test::EndlessServer::addEndlessBodyRows();
}

// A service that never ends its audio is cut off at the cap, as bytes arrive, and its text said
// (bench/net measures what it costs in memory).
void TstSpeechHandler::endlessAudioStopsAtItsCap()
{
    QFETCH(EndlessServer::Mode, mode);
    EndlessServer service(mode);
    service.setContentType("audio/x-wav");
    service.setBody("RIFF", '\0');
    QVERIFY(service.listen());
    // Replaces the address that init() set, and must precede the handler.
    SpeechSynthesizer::setEndpointOverride(service.url());
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"hello"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20'000);
    const SpeechResult result = done.first().at(1).value<SpeechResult>();
    QCOMPARE(result.reason, SpeechResult::Reason::Failed);
    // The expected text is built from the same cap constant, so the test follows if the cap is
    // changed.
    QCOMPARE(result.detail, BoundedReply::overCapText(SpeechSynthesizer::kMaxAudioBytes));
    QVERIFY(FakeAudioOutput::played.isEmpty());
    // The connection must be closed from this side, or the service would go on sending. It notices
    // a little later, hence the retry.
    QTRY_COMPARE(service.closedByClient(), 1);
}

// Through Qt Multimedia: with a sound device the short answer plays to its end, without one
// (as on a build machine) it fails at once; it never hangs the queue.
void TstSpeechHandler::realAudioOutputEnds()
{
    // An empty factory replaces the fake with the real output.
    SpeechSynthesizer::setAudioOutputFactory({});
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"hello"_qs);
    h->speak(u"again"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 15'000);
    // Completed and Failed both pass, since the result depends on the machine. Two results show
    // that the second text ran in either case.
    for (const QList<QVariant> &d : done)
        QVERIFY(d.at(1).value<SpeechResult>().reason != SpeechResult::Reason::Canceled);
}

void TstSpeechHandler::stopCancelsCurrentAndQueued()
{
    FakeAudioOutput::endAtOnce = false;
    Conversation c;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"playing"_qs);
    h->speak(u"waiting"_qs);
    QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
    // The results are there when stopSpeaking() returns. The text being played finishes as
    // Canceled, and the waiting one is dropped without a signal of its own, so done has one entry
    // and not two.
    h->stopSpeaking();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(0).toString(), u"playing"_qs);
    QCOMPARE(done.first().at(1).value<SpeechResult>().reason, SpeechResult::Reason::Canceled);
    QCOMPARE(h->queuedUtterances(), 0);
    QTest::qWait(50);
    // The waiting text was never requested.
    QCOMPARE(m_service->requests.size(), 1);

    // A read-aloud after the stop speaks on its own.
    h->speak(u"next"_qs);
    QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
    // The second request belongs to "next". If "waiting" had survived in the queue there would be
    // more.
    QCOMPARE(m_service->requests.size(), 2);
}

void TstSpeechHandler::voiceChangeKeepsQueuedVoice()
{
    FakeAudioOutput::endAtOnce = false;
    Conversation c;
    auto h = makeHandler(c);
    h->speak(u"a"_qs);
    h->speak(u"b"_qs);
    // "a" and "b" were queued under the first voice and keep it. Changing the binding alone does
    // nothing until configureVoice() reads it, and then "c" gets the new voice.
    c.voice = ChineseVoice::japan;
    h->configureVoice();
    h->speak(u"c"_qs);
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
        FakeAudioOutput::playing.first()->end(true);
    }
    QTRY_COMPARE(m_service->requests.size(), 3);
    QVERIFY(m_service->requests[0].body.contains(u"zh-CN-XiaoxiaoNeural"_qs));
    QVERIFY(m_service->requests[1].body.contains(u"zh-CN-XiaoxiaoNeural"_qs));
    QVERIFY(m_service->requests[2].body.contains(u"<voice name=\"ja-JP-MayuNeural\">c<"_qs));
}

void TstSpeechHandler::failedReconfigurationKeepsPreviousVoice()
{
    Conversation c;
    auto h = makeHandler(c);
    const auto before = h->synthesizer();
    QVERIFY(before);
    // With a bad region no new synthesizer can be made. The handler then keeps the same object,
    // and with it the old voice, rather than falling silent.
    ChatConfig::setSpeechRegion(u"not a region"_qs);
    c.voice = ChineseVoice::french;
    h->configureVoice();
    QCOMPARE(h->synthesizer(), before);
    QCOMPARE(h->synthesizer()->voiceName(), u"zh-CN-XiaoxiaoNeural"_qs);
}

void TstSpeechHandler::teardownCancelsQueuedUtterances()
{
    FakeAudioOutput::endAtOnce = false;
    Conversation c;
    auto h = makeHandler(c);
    h->speak(u"playing"_qs);
    h->speak(u"waiting"_qs);
    QTRY_COMPARE(FakeAudioOutput::playing.size(), 1);
    bool heard = false;
    // The context is the test object, not the handler, so this connection would still deliver a
    // signal emitted during the handler's destruction.
    connect(h.get(), &SpeechHandler::utteranceFinished, this, [&] { heard = true; });
    h.reset();
    QVERIFY(FakeAudioOutput::playing.isEmpty()); // the output was stopped
    QVERIFY(!heard); // an owner in its own destructor is not called back
    // Time for a request for "waiting" to show up if the queue had gone on.
    QTest::qWait(100);
    QCOMPARE(m_service->requests.size(), 1);
}

void TstSpeechHandler::finalTranscriptOfEndedSessionIsSent()
{
    Conversation c;
    auto h = makeHandler(c);
    h->toggleLiveChat();
    QVERIFY(c.liveMode);
    QCOMPARE(m_recognizer.starts, 1);
    // liveUserTextEnd() has three states: absent before anything is heard, false while the text is
    // partial, and true after the final one.
    QVERIFY(!h->liveUserTextEnd());
    Q_EMIT m_recognizer.partialText(u"hel"_qs);
    QCOMPARE(c.input, u"hel"_qs);
    QCOMPARE(h->liveUserTextEnd(), std::optional(false));

    // Ending by toggle stops the recognizer rather than cancelling it, so the transcript may still
    // arrive and be sent.
    h->toggleLiveChat(); // the user ends the session
    QVERIFY(!c.liveMode);
    QCOMPARE(m_recognizer.stops, 1);
    QVERIFY(c.sent.isEmpty()); // not the partial text
    // Becomes true with the sent transcript further down; ending the session alone is not enough.
    QVERIFY(!h->shouldSpeakUseAzure());

    Q_EMIT m_recognizer.finalText(u"hello world"_qs);
    // The final text replaces the partial "hel" in the input before sending, since the send
    // binding reads the input.
    QCOMPARE(c.sent, QStringList {u"hello world"_qs});
    QCOMPARE(h->liveUserTextEnd(), std::optional(true));
    QVERIFY(h->shouldSpeakUseAzure());

    // A second final text (a late duplicate) sends nothing more.
    Q_EMIT m_recognizer.finalText(u"hello world"_qs);
    QCOMPARE(c.sent.size(), 1);
}

void TstSpeechHandler::liveSessionOutcomes_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("liveModeAfter");
    // Live mode goes off when the user ends the session or recognition fails, and stays on after a
    // recording failure or when the screen goes away.
    QTest::newRow("empty final transcript") << u"empty final"_qs << false;
    QTest::newRow("recognition request failed") << u"request failed"_qs << false;
    QTest::newRow("recording failed") << u"recording failed"_qs << true;
    QTest::newRow("screen went away") << u"cancelled"_qs << true;
    QTest::newRow("stop without a session, text in the input") << u"no session"_qs << false;
}

// None of these sends anything.
void TstSpeechHandler::liveSessionOutcomes()
{
    QFETCH(QString, ending);
    QFETCH(bool, liveModeAfter);
    Conversation c;
    auto h = makeHandler(c);
    if (ending == u"no session") {
        c.input = u"typed by hand"_qs;
        // Ending a session that was never started must not send what the user typed.
        h->setLiveListening(false);
    } else {
        h->toggleLiveChat();
        Q_EMIT m_recognizer.partialText(u"half a sentence"_qs);
        if (ending == u"empty final") {
            h->toggleLiveChat();
            // The session ended normally, but an empty transcript gives nothing to send. The later
            // text emitted below must not be sent either, as this final one has used up the
            // session.
            Q_EMIT m_recognizer.finalText(QString());
        } else if (ending == u"request failed") {
            Q_EMIT m_recognizer.requestFailed(u"network"_qs);
            // The handler cancels the recognizer itself on a failure, turns live mode off and
            // tells the user.
            QCOMPARE(m_recognizer.cancels, 1);
            QCOMPARE(m_banners, QStringList {u"语音识别出错，已关闭实时对话"_qs});
        } else if (ending == u"recording failed") {
            Q_EMIT m_recognizer.recordingFailed();
            // The recognizer is cancelled here as well, yet live mode stays on.
            QCOMPARE(m_recognizer.cancels, 1);
        } else {
            h->cancelLiveListening();
            QCOMPARE(m_recognizer.cancels, 1);
        }
        // A transcript that still comes after a failure or a cancel is not sent.
        Q_EMIT m_recognizer.finalText(u"half a sentence, finished"_qs);
    }
    QVERIFY(c.sent.isEmpty());
    QVERIFY(!h->shouldSpeakUseAzure());
    QCOMPARE(c.liveMode, liveModeAfter);
}

void TstSpeechHandler::lastHandlerReceivesRecognizer()
{
    Conversation first, second;
    auto a = makeHandler(first);
    auto b = makeHandler(second);
    // Both handlers share one recognizer. b was made last and is the one listening, so partial and
    // final texts must reach its conversation and leave the first untouched.
    b->setLiveListening(true);
    Q_EMIT m_recognizer.partialText(u"for b"_qs);
    QVERIFY(first.input.isEmpty());
    QCOMPARE(second.input, u"for b"_qs);
    b->setLiveListening(false);
    Q_EMIT m_recognizer.finalText(u"for b"_qs);
    QVERIFY(first.sent.isEmpty());
    QCOMPARE(second.sent, QStringList {u"for b"_qs});
}

// A voice whose language has no model here: live mode does not stay on hearing nothing.
void TstSpeechHandler::languageWithoutModelTurnsLiveModeOff()
{
    // Makes the fake refuse every language but en-US.
    m_recognizer.modelLanguages = QStringList {u"en-US"_qs};
    Conversation c;
    c.voice = ChineseVoice::japan;
    auto h = makeHandler(c);
    // The refusal arrives while toggleLiveChat() is still running, so live mode must already be
    // off when it returns.
    h->toggleLiveChat();
    QCOMPARE(m_recognizer.starts, 1);
    QVERIFY(!m_recognizer.listening);
    QVERIFY(!c.liveMode);
    QCOMPARE(m_banners, QStringList {u"当前语音的语言没有离线语音识别，已关闭实时对话"_qs});
    // With a voice it has a model for, live mode starts as before.
    c.voice = ChineseVoice::amEnglish;
    // Passes the new voice's language on to the recognizer. Without this call it would still be
    // set to the refused one.
    h->configureVoice();
    h->toggleLiveChat();
    QVERIFY(c.liveMode);
    QVERIFY(m_recognizer.listening);
    // The count is still 1: a successful start shows no further banner.
    QCOMPARE(m_banners.size(), 1);
}

// Without the audio module reading aloud fails and live mode goes off, each with the text
// that says why instead of a general error.
void TstSpeechHandler::withoutTheAudioModuleTheUserIsTold()
{
    QTemporaryDir empty;
    native_module::setFolderForTesting(empty.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the module audio did not load"_qs));
    // The fake output plays without the module, so the real one has to be put back for the failure
    // to occur.
    SpeechSynthesizer::setAudioOutputFactory({});
    Conversation c;
    c.voice = ChineseVoice::amEnglish;
    auto h = makeHandler(c);
    QSignalSpy done(h.get(), &SpeechHandler::utteranceFinished);
    h->speak(u"hello"_qs);
    QTRY_COMPARE(done.size(), 1);
    const auto result = done.first().at(1).value<SpeechResult>();
    QCOMPARE(result.reason, SpeechResult::Reason::Failed);
    QCOMPARE(result.detail, AudioModule::failure());
    // The start banner comes first, because the missing module is noticed only after the utterance
    // has begun.
    QCOMPARE(m_banners, (QStringList {u"开始朗读"_qs, AudioModule::failure()}));

    h->toggleLiveChat();
    QVERIFY(c.liveMode);
    // The fake emits the module's failure text. The handler shows that text as it is, whereas the
    // "network" failure in liveSessionOutcomes() gets the general banner.
    Q_EMIT m_recognizer.requestFailed(AudioModule::failure());
    QVERIFY(!c.liveMode);
    QCOMPARE(m_banners.last(), AudioModule::failure());
    // The folder applies to the whole process and cleanup() does not restore it.
    native_module::setFolderForTesting({});
}

void TstSpeechHandler::voiceLanguageGoesToRecognizer()
{
    Conversation c;
    c.voice = ChineseVoice::zh_HK_HiuGaaiNeural_female;
    auto h = makeHandler(c);
    // The constructor already hands the voice's language to the recognizer, before any listening
    // starts.
    QCOMPARE(m_recognizer.lang, u"zh-HK"_qs);
    c.voice = ChineseVoice::amEnglish;
    // A changed voice reaches the recognizer through this call, as the handler reads the binding
    // again here.
    h->configureVoice();
    QCOMPARE(m_recognizer.lang, u"en-US"_qs);
}

QTEST_GUILESS_MAIN(TstSpeechHandler)
#include "tst_speech_handler.moc"
