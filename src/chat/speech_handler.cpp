/*
 * Runs the spoken side of a chat: it reads answers aloud one after another and turns live speech
 * into user text. Texts given to speak() wait in m_queue; startNext() plays one at a time, and
 * onUtteranceFinished() moves on to the next. Listening passes through Off, On and Ending, and the
 * transcript is taken and sent only from Ending, when the final text arrives. The recognizer can
 * be shared by several handlers, so its signals are acted on only while this handler is its owner.
 * The chat's state is reached through the optional callbacks in m_bindings.
 */
#include "chat/speech_handler.h"

#include "chat/audio_module.h"
#include "chat/logging.h"
#include "chat/speech_recognizer.h"
#include "foundation/banners.h"
#include "foundation/chat_config.h"
#include "foundation/secret_key.h"

namespace quillora {

namespace {

// A key kept in the keyring (entered for this machine) wins over the deployment's.
QString speechServiceKey()
{
    const std::optional<QString> stored
        = SecretKey(QString::fromLatin1(SpeechHandler::kSecretKeyName)).value();
    // An empty stored key counts as none, so clearing the entry brings the configured key back.
    return stored && !stored->isEmpty() ? *stored : ChatConfig::speechSubscriptionKey();
}

} // namespace

SpeechHandler::SpeechHandler(
    SpeechHandlerBindings bindings, SpeechRecognizer *recognizer, QObject *parent)
    : QObject(parent)
    , m_bindings(std::move(bindings))
    , m_recognizer(recognizer ? recognizer : &SpeechRecognizer::shared())
    , m_bannerSink([](const QString &title) { Banners::show(title, 2.5); })
{
    m_recognizer->setOwner(this);
    connect(m_recognizer, &SpeechRecognizer::partialText, this, &SpeechHandler::onPartialText);
    connect(m_recognizer, &SpeechRecognizer::finalText, this, &SpeechHandler::onFinalText);
    connect(m_recognizer, &SpeechRecognizer::requestFailed, this, &SpeechHandler::onRequestFailed);
    connect(
        m_recognizer, &SpeechRecognizer::recordingFailed, this, &SpeechHandler::onRecordingFailed);
    connect(m_recognizer, &SpeechRecognizer::volumeChanged, this, [this](float level) {
        if (ownsRecognizer())
            qCDebug(lcChat, "当前音量：vol: %.6f", double(level));
    });
    connect(m_recognizer, &SpeechRecognizer::authorizationChanged, this,
        [this](SpeechRecognizer::Authorization, const QString &message) {
            if (ownsRecognizer())
                qCDebug(lcChat).noquote() << "Authorization status has returned: " + message + u'.';
        });
    configureVoice();
}

SpeechHandler::~SpeechHandler()
{
    // The owner is usually being destroyed too: it hears nothing of the cancellations below.
    blockSignals(true);
    cancelLiveListening();
    // Needed as well, since cancelLiveListening() returns early when listening is off and would
    // leave an answer playing.
    stopSpeaking();
    m_synthesizer.reset();
    qCDebug(lcChat) << "SpeechHandler deinit";
}

// Can be called again after the voice or key changes. If no synthesizer can be made, the one in
// use stays; the recognizer's language follows the voice either way.
void SpeechHandler::configureVoice()
{
    const ChineseVoice voice = m_bindings.voice ? m_bindings.voice() : defaultChineseVoice();
    SpeechServiceConfiguration config;
    config.subscriptionKey = speechServiceKey();
    config.region = ChatConfig::speechRegion();
    config.voiceName = rawValue(voice);
    QString error;
    if (std::shared_ptr<SpeechSynthesizer> made = SpeechSynthesizer::create(config, &error)) {
        m_synthesizer = std::move(made);
        // A later loss of the synthesizer may be announced again.
        m_noSynthesizerShown = false;
    } else
        qCWarning(lcChat).noquote() << "error " + error + " happened";
    if (m_recognizer)
        m_recognizer->setLanguage(inputLanguage(voice));
}

void SpeechHandler::speak(const QString &text)
{
    if (!m_synthesizer) {
        // Once, not for every answer of a live conversation.
        if (!m_noSynthesizerShown) {
            m_noSynthesizerShown = true;
            showBanner(tr("无法朗读：语音服务的密钥或区域缺失或不正确"));
        }
        return;
    }
    // Each text keeps the synthesizer it was queued with, so a change of voice affects only texts
    // queued afterwards.
    m_queue << Utterance {text, m_synthesizer};
    startNext();
}

void SpeechHandler::stopSpeaking()
{
    // Emptied first: stopping reports the cancellation at once, and onUtteranceFinished() then
    // calls startNext(), which would otherwise begin the next waiting text.
    m_queue.clear();
    if (m_current)
        m_current->synthesizer->stopSpeaking(); // reports the cancellation before it returns
}

void SpeechHandler::startNext()
{
    while (!m_current && !m_queue.isEmpty()) {
        // This local copy holds the synthesizer through speak(), even if the utterance finishes
        // during that call and m_current is reset.
        Utterance next = m_queue.takeFirst();
        // An empty text is reported as completed without a started signal or a banner, so whoever
        // waits for its end is not left waiting.
        if (next.text.isEmpty()) {
            Q_EMIT utteranceFinished(next.text, {SpeechResult::Reason::Completed, {}});
            continue;
        }
        qCDebug(lcChat).noquote() << tr("开始朗读") + u':' + next.text;
        showBanner(tr("开始朗读"));
        m_current = next;
        // Connected before speak(), so that an end reported from within that call is not missed.
        m_currentConnection = connect(next.synthesizer.get(), &SpeechSynthesizer::finished, this,
            &SpeechHandler::onUtteranceFinished);
        Q_EMIT utteranceStarted(next.text);
        next.synthesizer->speak(next.text);
    }
}

void SpeechHandler::onUtteranceFinished(const SpeechResult &result)
{
    // Utterances in a row may share one synthesizer. A connection left in place would call this
    // slot twice for the next end.
    disconnect(m_currentConnection);
    const QString text = m_current ? m_current->text : QString();
    m_current.reset();
    switch (result.reason) {
    case SpeechResult::Reason::Failed:
        qCWarning(lcChat).noquote() << "朗读失败:" + result.detail;
        if (AudioModule::unavailable())
            showBanner(AudioModule::failure());
        break;
    case SpeechResult::Reason::Canceled:
        qCInfo(lcChat).noquote() << "cancelled, detail: " + result.detail + u' ';
        break;
    case SpeechResult::Reason::Completed:
        break;
    }
    // m_current is already empty, so a slot that calls speak() here can start the next text
    // itself; startNext() below then finds one running and does nothing.
    Q_EMIT utteranceFinished(text, result);
    startNext();
}

bool SpeechHandler::ownsRecognizer() const
{
    return m_recognizer && m_recognizer->owner() == this;
}

void SpeechHandler::toggleLiveChat()
{
    if (!m_bindings.liveChatMode || !m_bindings.setLiveChatMode)
        return;
    m_bindings.setLiveChatMode(!m_bindings.liveChatMode());
    // The mode is read back after being set, so listening follows what the binding now reports
    // rather than what was asked for.
    setLiveListening(m_bindings.liveChatMode());
}

void SpeechHandler::setLiveListening(bool on)
{
    if (!m_recognizer)
        return;
    if (on) {
        // Only On returns here. Switching on again during Ending starts a new session, and the
        // final text of the old one is not sent.
        if (m_listening == Listening::On)
            return;
        m_recognizer->setOwner(this);
        // Set before the start, because startListening() can report a failure before it returns,
        // and cancelLiveListening() acts only when the state is not Off.
        m_listening = Listening::On;
        m_recognizer->startListening();
        return;
    }
    // Speech in progress ends whenever listening does.
    stopSpeaking();
    if (m_listening != Listening::On)
        return;
    // The transcript is sent when the final text of this session arrives.
    m_listening = Listening::Ending;
    m_recognizer->stopListening();
}

void SpeechHandler::cancelLiveListening()
{
    if (m_listening == Listening::Off)
        return;
    // Being Off also makes onFinalText() ignore a transcript that still arrives when the session
    // was already ending.
    m_listening = Listening::Off;
    // Another handler may have taken the recognizer over, and its session must go on.
    if (ownsRecognizer())
        m_recognizer->cancel();
    stopSpeaking();
}

void SpeechHandler::setLiveUserTextEnd(bool value)
{
    m_liveUserTextEnd = value;
    Q_EMIT liveUserTextEndChanged();
}

void SpeechHandler::onPartialText(const QString &text)
{
    if (!ownsRecognizer() || m_listening != Listening::On)
        return;
    if (m_bindings.setLiveUserText)
        m_bindings.setLiveUserText(text);
    setLiveUserTextEnd(false);
    qCDebug(lcChat).noquote() << "Translation completed: " + text;
}

void SpeechHandler::onFinalText(const QString &text)
{
    if (!ownsRecognizer() || m_listening != Listening::Ending)
        return; // a cancelled session, or one this handler did not end: nothing is sent
    m_listening = Listening::Off;
    if (m_bindings.setLiveUserText)
        m_bindings.setLiveUserText(text);
    setLiveUserTextEnd(true);
    // A transcript of nothing but spaces still replaces the live text and marks its end, but it is
    // not sent.
    if (text.trimmed().isEmpty())
        return;
    // Set before the send, so that code run by autoSendText() already finds it true.
    m_shouldSpeakUseAzure = true;
    if (m_bindings.autoSendText)
        m_bindings.autoSendText();
}

void SpeechHandler::showBanner(const QString &title)
{
    if (m_bannerSink)
        m_bannerSink(title);
}

void SpeechHandler::onRequestFailed(const QString &error)
{
    if (!ownsRecognizer())
        return;
    cancelLiveListening();
    qCWarning(lcChat).noquote() << "Error with the request: " + error;
    // Live mode would stay on and hear nothing; say why and turn it off.
    const bool noModel = !m_recognizer->canRecognize(m_recognizer->language());
    // The most specific cause is named first: no audio module, then a language without a model,
    // then a general recognition error.
    if (AudioModule::unavailable())
        showBanner(AudioModule::failure());
    else
        showBanner(noModel ? tr("当前语音的语言没有离线语音识别，已关闭实时对话")
                           : tr("语音识别出错，已关闭实时对话"));
    if (m_bindings.liveChatMode && m_bindings.setLiveChatMode && m_bindings.liveChatMode())
        m_bindings.setLiveChatMode(false);
}

void SpeechHandler::onRecordingFailed()
{
    if (!ownsRecognizer())
        return;
    qCWarning(lcChat) << "Failed to record speech.";
    cancelLiveListening();
}

} // namespace quillora
