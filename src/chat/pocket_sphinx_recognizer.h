#pragma once

#include "chat/speech_recognizer.h"

#include <QByteArray>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

class QIODevice;

namespace quillora {

class AudioCapture;
class SphinxWorker;

// The offline back end: CMU pocketsphinx with Debian's US English model. Audio is 16 kHz mono
// 16-bit, from the default input device (the audio module) (or from the device a test
// gives); decoding runs on a thread of its own. Other languages have no model here and end in
// requestFailed.
class PocketSphinxRecognizer : public SpeechRecognizer
{
    Q_OBJECT

public:
    explicit PocketSphinxRecognizer(QObject *parent = nullptr);
    ~PocketSphinxRecognizer() override;

    void setLanguage(const QString &code) override { m_language = code; }
    [[nodiscard]] QString language() const override { return m_language; }
    [[nodiscard]] bool isListening() const override { return m_listening; }
    [[nodiscard]] bool canRecognize(const QString &code) const override
    {
        return supportsLanguage(code);
    }
    void startListening() override;
    void stopListening() override;
    void cancel() override;

    [[nodiscard]] static bool supportsLanguage(const QString &code);
    // Folder with en-us/ (acoustic model), en-us.lm.bin and cmudict-en-us.dict.
    static QString modelFolder();

    // Tests: where audio comes from instead of the microphone (raw 16 kHz mono 16-bit PCM).
    using AudioDeviceFactory = std::function<std::unique_ptr<QIODevice>()>;
    void setAudioDeviceFactory(AudioDeviceFactory factory) { m_deviceFactory = std::move(factory); }

private:
    void readAudio();
    void endCapture();

    QString m_language = QStringLiteral("en-US");
    bool m_listening = false;
    quint64 m_session = 0;
    QThread m_thread;
    SphinxWorker *m_worker = nullptr;
    AudioDeviceFactory m_deviceFactory;
    std::unique_ptr<QIODevice> m_testDevice;
    std::unique_ptr<AudioCapture> m_capture;
    std::unique_ptr<AudioCapture> m_stoppedCapture;
    QPointer<QIODevice> m_input;
};

} // namespace quillora
