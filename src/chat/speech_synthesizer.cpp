/*
 * Turns one text at a time into speech: the text is wrapped in SSML, posted to the cloud service,
 * and the WAVE answer is handed to an audio output. speak() starts the request, onReplyFinished()
 * judges the answer and starts playback, and onPlaybackDone() closes the utterance through
 * finish(). The busy and stopped flags tie these steps together, since a stop can arrive during
 * the download or the playback. The endpoint override and the output factory are static, so they
 * apply to every synthesizer in the process.
 */
#include "chat/speech_synthesizer.h"

#include "chat/audio_module.h"
#include "chat/logging.h"
#include "chat/wav_audio.h"
#include "foundation/network.h"
#include "platform/bounded_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace quillora {

namespace {

// Counts time without any transferred byte, so a slow answer that keeps arriving may take longer
// than this in total.
constexpr int kRequestTimeoutMs = 30'000;
// 24,000 samples of 2 bytes make 48,000 bytes a second, so the cap of 8,388,608 bytes holds about
// 174 seconds.
constexpr char kOutputFormat[] = "riff-24khz-16bit-mono-pcm";

QUrl &endpointOverride()
{
    static QUrl url;
    return url;
}

// Plays PCM through the default output device (the audio module).
class MultimediaAudioOutput : public SpeechAudioOutput
{
public:
    void play(const QByteArray &wav) override
    {
        const std::optional<WavAudio> audio = WavAudio::fromWav(wav);
        if (!audio) {
            end(false, QStringLiteral("unreadable audio"));
            return;
        }
        AudioModule *module = AudioModule::shared();
        if (!module) {
            end(false, AudioModule::failure());
            return;
        }
        m_playback = module->makePlayback();
        m_playback->play(audio->pcm, audio->sampleRate, audio->channels,
            [this](bool ok, const QString &error) { end(ok, error); });
    }

    void stop() override
    {
        if (m_playback)
            m_playback->stop();
        end(true, {});
    }

private:
    void end(bool ok, const QString &error)
    {
        // Only the first ending counts: stop() and the playback's own callback can both get here,
        // and done() must be emitted once.
        if (m_ended)
            return;
        m_ended = true;
        if (m_playback)
            m_playback->stop();
        // Reported from the event loop, so a caller is never re-entered from play().
        QMetaObject::invokeMethod(
            this, [this, ok, error] { Q_EMIT done(ok, error); }, Qt::QueuedConnection);
    }

    std::unique_ptr<AudioPlayback> m_playback;
    bool m_ended = false;
};

// An empty factory selects MultimediaAudioOutput in onReplyFinished().
SpeechAudioOutputFactory &outputFactory()
{
    static SpeechAudioOutputFactory factory;
    return factory;
}

// Escapes quotes as well because ssml() uses it for attribute values, not only for element text:
// a<b & c becomes a&lt;b &amp; c.
QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\'':
            out += u"&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not allowed in XML 1.0.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                out += u' ';
            else
                out += c;
        }
    }
    return out;
}

QString languageOf(const QString &voiceName)
{
    // "zh-CN-XiaoxiaoNeural" -> "zh-CN"; "zh-CN-henan-YundengNeural" -> "zh-CN".
    const QStringList parts = voiceName.split(u'-');
    // A name without a hyphen has no language part and falls back to zh-CN.
    return parts.size() >= 2 ? parts[0] + u'-' + parts[1] : QStringLiteral("zh-CN");
}

} // namespace

QString SpeechSynthesizer::ssml(
    const QString &text, const QString &voiceName, const QString &language)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the spoken text
    // stays as it is. Chained calls would replace it.
    return QStringLiteral(
        "<speak version=\"1.0\" xmlns=\"http://www.w3.org/2001/10/synthesis\" xml:lang=\"%1\">"
        "<voice name=\"%2\">%3</voice></speak>")
        .arg(xmlEscaped(language), xmlEscaped(voiceName), xmlEscaped(text));
}

// Checks key, region and voice in that order and reports the first that fails; on success error is
// left untouched. The region becomes part of the host name in endpoint(), so "eastus" passes and
// "East US" is refused.
std::shared_ptr<SpeechSynthesizer> SpeechSynthesizer::create(
    const SpeechServiceConfiguration &config, QString *error)
{
    static const QRegularExpression region(QStringLiteral("^[a-z0-9]{1,64}$"));
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9]{16,128}$"));
    static const QRegularExpression voice(QStringLiteral("^[A-Za-z0-9-]{1,128}$"));
    auto refuse = [&](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return std::shared_ptr<SpeechSynthesizer>();
    };
    if (!key.match(config.subscriptionKey).hasMatch())
        return refuse("the speech service key is missing or malformed");
    if (!region.match(config.region).hasMatch())
        return refuse("the speech service region is malformed");
    if (!voice.match(config.voiceName).hasMatch())
        return refuse("the voice name is malformed");
    // The constructor is private, which rules out make_shared here.
    return std::shared_ptr<SpeechSynthesizer>(new SpeechSynthesizer(config));
}

SpeechSynthesizer::SpeechSynthesizer(const SpeechServiceConfiguration &config)
    : m_config(config)
{
    if (m_config.language.isEmpty())
        m_config.language = languageOf(m_config.voiceName);
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    if (m_reply) {
        // abort() emits finished() synchronously, so without this disconnect onReplyFinished()
        // would run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl SpeechSynthesizer::endpoint() const
{
    QUrl base = endpointOverride();
    if (base.isEmpty())
        base = QUrl(QStringLiteral("https://%1.tts.speech.microsoft.com").arg(m_config.region));
    // Replaces any path the override carries; only its scheme, host and port matter.
    base.setPath(QStringLiteral("/cognitiveservices/v1"));
    return base;
}

void SpeechSynthesizer::setEndpointOverride(const QUrl &base)
{
    endpointOverride() = base;
}

void SpeechSynthesizer::setAudioOutputFactory(SpeechAudioOutputFactory factory)
{
    outputFactory() = std::move(factory);
}

void SpeechSynthesizer::speak(const QString &text)
{
    if (m_busy) {
        // Queued so that the caller gets the failure after speak() has returned. The flags stay
        // untouched because they belong to the running utterance.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT finished({SpeechResult::Reason::Failed,
                    QStringLiteral("another utterance is being spoken")});
            },
            Qt::QueuedConnection);
        return;
    }
    m_busy = true;
    m_stopped = false;
    QNetworkRequest request(endpoint());
    request.setRawHeader("Ocp-Apim-Subscription-Key", m_config.subscriptionKey.toLatin1());
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/ssml+xml"));
    request.setRawHeader("X-Microsoft-OutputFormat", kOutputFormat);
    request.setRawHeader("User-Agent", "Quillora");
    request.setTransferTimeout(kRequestTimeoutMs);
    // Follows redirects, except from https to http.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply
        = sharedNetwork().post(request, ssml(text, m_config.voiceName, m_config.language).toUtf8());
    // onReplyFinished() looks this object up among the reply's children, so it lives exactly as
    // long as the reply.
    new BoundedReply(m_reply, kMaxAudioBytes);
    connect(m_reply, &QNetworkReply::finished, this, &SpeechSynthesizer::onReplyFinished);
}

void SpeechSynthesizer::stopSpeaking()
{
    if (!m_busy)
        return;
    // Must be set before abort(), which runs onReplyFinished() before it returns; otherwise the
    // stop would be reported as a network error. During playback the flag also turns the output's
    // successful end into Canceled.
    m_stopped = true;
    if (m_reply)
        m_reply->abort(); // finishes the reply, which reports the cancellation
    else if (m_output)
        m_output->stop();
}

void SpeechSynthesizer::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    // Cleared before playback starts, so that a later stopSpeaking() reaches the output instead of
    // a finished reply.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (m_stopped) {
        finish({SpeechResult::Reason::Canceled, {}});
        return;
    }
    auto *bounded = reply->findChild<BoundedReply *>();
    // Tested before error and status, so an answer over the cap is reported as such whatever error
    // the reply carries.
    if (bounded->overCap()) {
        finish({SpeechResult::Reason::Failed, BoundedReply::overCapText(kMaxAudioBytes)});
        return;
    }
    const QByteArray body = bounded->takeBody();
    // Becomes 0 when no HTTP answer came, and the network error text is then used. A 401 with the
    // body "bad key" gives "HTTP 401 bad key".
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // What the service says about a refusal is its detail; the body is short text.
        QString detail = QStringLiteral("HTTP %1").arg(status);
        if (status == 0)
            detail = reply->errorString();
        const QByteArray said = body.left(512).trimmed();
        if (!said.isEmpty())
            detail += u' ' + QString::fromUtf8(said);
        finish({SpeechResult::Reason::Canceled, detail});
        return;
    }
    m_output = outputFactory() ? outputFactory()() : std::make_unique<MultimediaAudioOutput>();
    connect(m_output.get(), &SpeechAudioOutput::done, this, &SpeechSynthesizer::onPlaybackDone);
    m_output->play(body);
}

void SpeechSynthesizer::onPlaybackDone(bool ok, const QString &error)
{
    if (m_output) {
        m_output->disconnect(this);
        // This runs inside the output's own done() signal, so the output is released and deleted
        // later from the event loop rather than destroyed while it is still emitting.
        m_output.release()->deleteLater();
    }
    if (m_stopped)
        finish({SpeechResult::Reason::Canceled, {}});
    else if (!ok)
        finish({SpeechResult::Reason::Failed, error});
    else
        finish({SpeechResult::Reason::Completed, {}});
}

void SpeechSynthesizer::finish(SpeechResult result)
{
    // Both flags are reset before the signal, so a slot connected to finished() can call speak()
    // for the next utterance right away.
    m_busy = false;
    m_stopped = false;
    Q_EMIT finished(result);
}

} // namespace quillora
