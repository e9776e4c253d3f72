#pragma once

#include "chat/chinese_voice.h"
#include "chat/speech_synthesizer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class SpeechRecognizer;

// What the handler reads and writes of its conversation. The conversation supplies these;
// each must answer a harmless value once the conversation is gone ("", false, the default
// voice) and ignore writes then.
struct SpeechHandlerBindings
{
    std::function<QString()> liveUserText;
    std::function<void(const QString &)> setLiveUserText;
    std::function<bool()> liveChatMode;
    std::function<void(bool)> setLiveChatMode;
    std::function<ChineseVoice()> voice;
    // Sends the conversation's current input.
    std::function<void()> autoSendText;
};

// The speech side of one conversation: speaks texts with the cloud voice, one utterance at a
// time in the order they came, and runs live voice input, whose final transcript of a session
// the user ended is put into the input and sent. GUI thread only.
class SpeechHandler : public QObject
{
    Q_OBJECT

public:
    // The secret-store entry of a speech service key for this machine; without one the
    // deployment's key is used.
    static constexpr char kSecretKeyName[] = "speechSubscriptionKey";

    // Claims the recognizer (the handler made last receives its callbacks) and configures the
    // voice. recognizer defaults to SpeechRecognizer::shared().
    explicit SpeechHandler(SpeechHandlerBindings bindings, SpeechRecognizer *recognizer = nullptr,
        QObject *parent = nullptr);
    // Cancels listening (nothing is sent), the utterance being spoken and every queued one.
    ~SpeechHandler() override;

    // A synthesizer for the voice the binding gives now, with the service key (secret store,
    // else deployment) and the deployment's region;
    // a failure keeps the previous synthesizer. Also hands the voice's language to voice input.
    void configureVoice();
    void toggleLiveChat();
    // true starts listening. false ends a session the user finished: its final transcript,
    // when not empty, goes into the input and is sent, and its answer will be spoken.
    void setLiveListening(bool on);
    // Ends listening without sending anything (the screen went away, the conversation closes).
    void cancelLiveListening();

    // Queues one utterance with the current synthesizer. Without one (no usable service key or
    // region) nothing is spoken, and the first such call shows a notice.
    void speak(const QString &text);
    // Ends the utterance being spoken and drops the queued ones.
    void stopSpeaking();

    [[nodiscard]] std::shared_ptr<SpeechSynthesizer> synthesizer() const { return m_synthesizer; }
    void clearSynthesizer() { m_synthesizer.reset(); }
    [[nodiscard]] qsizetype queuedUtterances() const { return m_queue.size(); }
    [[nodiscard]] bool isSpeaking() const { return bool(m_current); }

    // Set when a live session sent its transcript, so the answer to it is spoken; the
    // conversation clears it when that exchange has ended.
    [[nodiscard]] bool shouldSpeakUseAzure() const { return m_shouldSpeakUseAzure; }
    void setShouldSpeakUseAzure(bool on) { m_shouldSpeakUseAzure = on; }

    // Nothing until the first transcript; false after a partial one, true after the final.
    [[nodiscard]] std::optional<bool> liveUserTextEnd() const { return m_liveUserTextEnd; }

    // Where the "开始朗读" banner and the notices of speech that cannot run go; the HUD by default.
    void setBannerSink(std::function<void(const QString &title)> sink)
    {
        m_bannerSink = std::move(sink);
    }

Q_SIGNALS:
    void liveUserTextEndChanged();
    void utteranceStarted(const QString &text);
    void utteranceFinished(const QString &text, const quillora::SpeechResult &result);

private:
    struct Utterance
    {
        QString text;
        std::shared_ptr<SpeechSynthesizer> synthesizer;
    };
    enum class Listening { Off, On, Ending };

    void startNext();
    void onUtteranceFinished(const SpeechResult &result);
    bool ownsRecognizer() const;
    void onPartialText(const QString &text);
    void onFinalText(const QString &text);
    void onRequestFailed(const QString &error);
    void onRecordingFailed();
    void setLiveUserTextEnd(bool value);
    void showBanner(const QString &title);

    SpeechHandlerBindings m_bindings;
    QPointer<SpeechRecognizer> m_recognizer;
    std::shared_ptr<SpeechSynthesizer> m_synthesizer;
    QList<Utterance> m_queue;
    std::optional<Utterance> m_current;
    QMetaObject::Connection m_currentConnection;
    bool m_shouldSpeakUseAzure = false;
    std::optional<bool> m_liveUserTextEnd;
    Listening m_listening = Listening::Off;
    bool m_noSynthesizerShown = false;
    std::function<void(const QString &)> m_bannerSink;
};

} // namespace quillora
