#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace quillora {

// What voice input and reading aloud take from Qt Multimedia and pocketsphinx. It lives in a
// module of its own (libquillora_audio.so, src/chat/audio), loaded when either is first used,
// so the program starts without the audio libraries. Plain interfaces: nothing of ours crosses.

// Records 16-bit PCM from the default input device.
class AudioCapture
{
public:
    virtual ~AudioCapture() = default;
    // The recorded samples as they arrive; null when recording did not start.
    virtual QIODevice *start() = 0;
    virtual void stop() = 0;
};

// Plays 16-bit PCM on the default output device.
class AudioPlayback
{
public:
    using Done = std::function<void(bool ok, const QString &error)>;
    virtual ~AudioPlayback() = default;
    // `done` follows when the audio played to its end or failed (possibly more than once, and
    // possibly from within play()); stop() ends it without a call.
    virtual void play(const QByteArray &pcm, int sampleRate, int channels, Done done) = 0;
    virtual void stop() = 0;
};

// Offline recognition of 16 kHz mono 16-bit PCM, one utterance at a time.
class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;
    virtual bool startUtterance() = 0;
    virtual void process(const QByteArray &pcm) = 0;
    virtual void endUtterance() = 0;
    // The best transcript so far; empty when there is none.
    [[nodiscard]] virtual QString hypothesis() = 0;
};

class AudioModule
{
public:
    virtual ~AudioModule() = default;
    // Null when the default input device cannot record mono at this rate.
    virtual std::unique_ptr<AudioCapture> makeCapture(int sampleRate) = 0;
    virtual std::unique_ptr<AudioPlayback> makePlayback() = 0;
    // The acoustic model folder, language model and dictionary; null when they do not load.
    virtual std::unique_ptr<SpeechDecoder> makeSpeechDecoder(
        const QByteArray &model, const QByteArray &languageModel, const QByteArray &dictionary)
        = 0;

    // The module, loaded on the first call (any thread); null when it cannot load.
    static AudioModule *shared();
    // Whether loading was tried and failed.
    static bool unavailable();
    // What the user is told when it cannot load.
    static QString failure();
};

// The module's one entry point, answering an object that lives as long as the process.
inline constexpr char kGetAudioModule[] = "quilloraAudioModule";

} // namespace quillora
