#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace quillora {

// Plays one utterance's audio. The real one plays through Qt Multimedia; tests put in a fake.
class SpeechAudioOutput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Plays a 16-bit PCM WAVE file; ends in done() once, also after stop().
    virtual void play(const QByteArray &wav) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void done(bool ok, const QString &error);
};

using SpeechAudioOutputFactory = std::function<std::unique_ptr<SpeechAudioOutput>()>;

// How one utterance ended: spoken; cancelled by stopSpeaking() or by the service (with the
// service's detail text, "" when it gave none); or failed on this side (audio, format).
struct SpeechResult
{
    enum class Reason { Completed, Canceled, Failed };
    Reason reason = Reason::Completed;
    QString detail;
};

struct SpeechServiceConfiguration
{
    QString subscriptionKey;
    QString region;
    QString voiceName;
    QString language; // xml:lang of the SSML, from the voice name when empty
};

// Our REST client of the cloud text-to-speech service: one voice, one utterance at a time.
// The text goes out XML-escaped inside SSML; the answer is WAVE audio, played to its end.
// The key is sent only as the subscription header and never logged. GUI thread only.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT

public:
    // Three minutes of speech at the output format's 48 kB a second, far more than one sentence
    // needs; a longer answer is cut off as it arrives and fails.
    static constexpr qint64 kMaxAudioBytes = 8 * 1024 * 1024;

    // Refuses a key or region that could not be right (a region must be [a-z0-9]+, so it
    // cannot change the host; a key is letters and digits) and an empty voice name.
    [[nodiscard]] static std::shared_ptr<SpeechSynthesizer> create(
        const SpeechServiceConfiguration &config, QString *error = nullptr);
    ~SpeechSynthesizer() override;

    [[nodiscard]] QString voiceName() const { return m_config.voiceName; }
    [[nodiscard]] QUrl endpoint() const;
    [[nodiscard]] bool isSpeaking() const { return m_busy; }

    // Starts one utterance; finished() follows exactly once. While one is running, a second
    // call finishes at once as failed.
    void speak(const QString &text);
    // Ends the running utterance early: finished() reports it as cancelled with no detail.
    void stopSpeaking();

    [[nodiscard]] static QString ssml(
        const QString &text, const QString &voiceName, const QString &language);

    // Tests: the service address (instead of https://<region>.tts.speech.microsoft.com) and
    // the audio output. Empty / null restores the real ones.
    static void setEndpointOverride(const QUrl &base);
    static void setAudioOutputFactory(SpeechAudioOutputFactory factory);

Q_SIGNALS:
    void finished(const SpeechResult &result);

private:
    explicit SpeechSynthesizer(const SpeechServiceConfiguration &config);
    void onReplyFinished();
    void onPlaybackDone(bool ok, const QString &error);
    void finish(SpeechResult result);

    SpeechServiceConfiguration m_config;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SpeechAudioOutput> m_output;
    bool m_busy = false;
    bool m_stopped = false;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::SpeechResult)
