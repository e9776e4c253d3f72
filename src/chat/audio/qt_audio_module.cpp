/*
 * Implements the audio interfaces with Qt Multimedia for sound and pocketsphinx for recognition.
 * The exported function hands out one shared module object, and what that makes belongs to the
 * caller. Recording and playing describe their samples through the same format helper. Unusable
 * input shows up as a null capture, but an output problem is found only at play time and reaches
 * the callback.
 */
#include "chat/audio_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <pocketsphinx.h>

namespace quillora {

namespace {

QAudioFormat pcmFormat(int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class QtAudioCapture final : public AudioCapture
{
public:
    QtAudioCapture(const QAudioDevice &device, const QAudioFormat &format)
        : m_source(device, format)
    {
    }

    // The returned device belongs to the source, so it must not be used after this object is gone.
    QIODevice *start() override { return m_source.start(); }
    void stop() override { m_source.stop(); }

private:
    QAudioSource m_source;
};

class QtAudioPlayback final : public AudioPlayback
{
public:
    void play(const QByteArray &pcm, int sampleRate, int channels, Done done) override
    {
        const QAudioFormat format = pcmFormat(sampleRate, channels);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format)) {
            done(false, QStringLiteral("no audio output for this format"));
            return;
        }
        m_buffer.setData(pcm);
        m_buffer.open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        // The sink is also the context of the connection, so destroying it drops the handler and
        // the callback it holds.
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(),
            [this, done = std::move(done)](QAudio::State state) {
                // Idle alone means only that the sink has no data to play, so atEnd() confirms
                // that the whole buffer was read. A stop without an error reports nothing.
                if (state == QAudio::IdleState && m_buffer.atEnd())
                    done(true, {});
                else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
                    done(false, QStringLiteral("audio output error %1").arg(int(m_sink->error())));
            });
        // Starts last, because the state can change within this call and the handler must already
        // be connected.
        m_sink->start(&m_buffer);
    }

    void stop() override
    {
        if (!m_sink)
            return;
        // The handler goes first: stopping moves the sink to StoppedState, and an error already
        // held there would otherwise be reported as a failure.
        QObject::disconnect(m_sink.get(), nullptr, m_sink.get(), nullptr);
        m_sink->stop();
    }

private:
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink; // goes before the buffer it reads
};

// Takes over both handles and frees them, so whoever constructs it must not.
class SphinxDecoder final : public SpeechDecoder
{
public:
    SphinxDecoder(cmd_ln_t *config, ps_decoder_t *decoder)
        : m_config(config)
        , m_decoder(decoder)
    {
    }

    ~SphinxDecoder() override
    {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }

    bool startUtterance() override { return ps_start_utt(m_decoder) >= 0; }
    void process(const QByteArray &pcm) override
    {
        // The length counts 16-bit samples, not bytes: 3200 bytes go in as 1600 samples, and an
        // odd last byte is left out. The first FALSE lets the search run at once, the second says
        // that this block is not the whole utterance.
        ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(pcm.constData()),
            size_t(pcm.size() / 2), FALSE, FALSE);
    }
    void endUtterance() override { ps_end_utt(m_decoder); }
    QString hypothesis() override
    {
        int32 score = 0;
        const char *hyp = ps_get_hyp(m_decoder, &score);
        // The C string stays the decoder's own, so it is copied into a QString.
        return hyp ? QString::fromUtf8(hyp).trimmed() : QString(u""_qs);
    }

private:
    cmd_ln_t *m_config;
    ps_decoder_t *m_decoder;
};

class QtAudioModule final : public AudioModule
{
public:
    std::unique_ptr<AudioCapture> makeCapture(int sampleRate) override
    {
        const QAudioFormat format = pcmFormat(sampleRate, 1);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !device.isFormatSupported(format))
            return nullptr;
        return std::make_unique<QtAudioCapture>(device, format);
    }

    std::unique_ptr<AudioPlayback> makePlayback() override
    {
        return std::make_unique<QtAudioPlayback>();
    }

    std::unique_ptr<SpeechDecoder> makeSpeechDecoder(const QByteArray &model,
        const QByteArray &languageModel, const QByteArray &dictionary) override
    {
        // Names and values alternate up to the closing null pointer. TRUE makes an unknown
        // argument an error, and /dev/null swallows the library's log.
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.constData(), "-lm",
            languageModel.constData(), "-dict", dictionary.constData(), "-logfn", "/dev/null",
            nullptr);
        if (!config)
            return nullptr;
        ps_decoder_t *decoder = ps_init(config);
        if (!decoder) {
            // No decoder object will exist to free the configuration, so it is freed here.
            cmd_ln_free_r(config);
            return nullptr;
        }
        return std::make_unique<SphinxDecoder>(config, decoder);
    }
};

} // namespace

} // namespace quillora

extern "C" Q_DECL_EXPORT quillora::AudioModule *quilloraAudioModule()
{
    // Built on the first call, once even if several threads arrive together; callers must not
    // delete it.
    static quillora::QtAudioModule module;
    return &module;
}
