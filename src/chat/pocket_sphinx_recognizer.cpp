/*
 * Turns microphone audio into text with an offline decoder that runs on its own low-priority
 * thread. PocketSphinxRecognizer lives on the caller's side: it opens the input, reads samples,
 * reports the volume and queues the work to a SphinxWorker, which alone touches the decoder.
 * Results come back as calls queued to the recognizer, each carrying the number of the session it
 * was made for, so that late ones can be dropped. Because the worker's event loop keeps the order
 * of the calls, begin runs before the audio of its session and end runs after it.
 */
#include "chat/pocket_sphinx_recognizer.h"

#include "chat/audio_module.h"
#include "chat/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace quillora {

namespace {

// A QPointer, so an override that has been destroyed reads as null and shared() falls back to the
// real recognizer.
QPointer<SpeechRecognizer> &sharedOverride()
{
    static QPointer<SpeechRecognizer> recognizer;
    return recognizer;
}

constexpr int kSampleRate = 16000;
// A partial transcript is asked for after this much new audio; asking costs a search.
constexpr qsizetype kPartialEveryBytes = kSampleRate * 2 / 3;

} // namespace

SpeechRecognizer &SpeechRecognizer::shared()
{
    if (sharedOverride())
        return *sharedOverride();
    // Owned by the application object, so its decoding thread ends before the program does.
    static QPointer<PocketSphinxRecognizer> recognizer;
    // The pointer turns null when the application object deletes its children, and a later call
    // then makes a new recognizer.
    if (!recognizer)
        recognizer = new PocketSphinxRecognizer(QCoreApplication::instance());
    return *recognizer;
}

void SpeechRecognizer::setSharedForTesting(SpeechRecognizer *recognizer)
{
    sharedOverride() = recognizer;
}

// Lives on the decoding thread; every call comes through the event loop of that thread.
class SphinxWorker : public QObject
{
public:
    // The first session loads the model and later ones reuse the decoder. After a failed load
    // m_decoder is still null, so the next session tries again.
    bool begin(QString *error)
    {
        if (!m_decoder && !load(error))
            return false;
        m_sinceHypothesis = 0;
        m_lastHypothesis.clear();
        if (!m_decoder->startUtterance()) {
            *error = QStringLiteral("the recognizer did not start");
            return false;
        }
        // Set only once the utterance has started. After a failure feed(), end() and abandon()
        // therefore do nothing, although audio for the session may already be queued.
        m_inUtterance = true;
        return true;
    }

    // The partial transcript when it changed, else a null string.
    QString feed(const QByteArray &pcm)
    {
        if (!m_inUtterance)
            return {};
        m_decoder->process(pcm);
        m_sinceHypothesis += pcm.size();
        // The threshold is 16000 * 2 / 3 = 10666 bytes, or 5333 samples of 16 bits, about a third
        // of a second.
        if (m_sinceHypothesis < kPartialEveryBytes)
            return {};
        m_sinceHypothesis = 0;
        const QString text = m_decoder->hypothesis();
        if (text == m_lastHypothesis)
            return {};
        m_lastHypothesis = text;
        return text;
    }

    QString end()
    {
        // Null also when begin() failed. If the session was stopped before that failure was
        // reported, it ends with an empty final text instead of requestFailed.
        if (!m_inUtterance)
            return {};
        m_inUtterance = false;
        m_decoder->endUtterance();
        return m_decoder->hypothesis();
    }

    void abandon()
    {
        if (m_inUtterance) {
            m_inUtterance = false;
            m_decoder->endUtterance();
        }
    }

private:
    bool load(QString *error)
    {
        AudioModule *module = AudioModule::shared();
        if (!module) {
            *error = AudioModule::failure();
            return false;
        }
        const QDir dir(PocketSphinxRecognizer::modelFolder());
        const QByteArray hmm = dir.filePath(QStringLiteral("en-us")).toLocal8Bit();
        const QByteArray lm = dir.filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
        const QByteArray dict = dir.filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
        // Only the language model file is looked for here; trouble with the other two shows as a
        // null decoder below.
        if (!QFileInfo::exists(QString::fromLocal8Bit(lm))) {
            *error = QStringLiteral("no speech model in ") + dir.path();
            return false;
        }
        m_decoder = module->makeSpeechDecoder(hmm, lm, dict);
        if (!m_decoder) {
            *error = QStringLiteral("the speech model did not load");
            return false;
        }
        return true;
    }

    std::unique_ptr<SpeechDecoder> m_decoder;
    bool m_inUtterance = false;
    qsizetype m_sinceHypothesis = 0;
    QString m_lastHypothesis;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(QObject *parent)
    : SpeechRecognizer(parent)
{
    m_thread.setObjectName(QStringLiteral("speech recognition"));
    m_worker = new SphinxWorker;
    // The worker has no parent, since QObject cannot move an object that has one to another
    // thread. Its deletion is tied to the end of the thread instead.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    cancel();
    m_thread.quit();
    // A QThread must not be destroyed while it runs, so this blocks until the call being decoded
    // has returned.
    m_thread.wait();
}

QString PocketSphinxRecognizer::modelFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QUILLORA_SPEECH_MODEL");
    return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us")
                                     : fromEnvironment;
}

bool PocketSphinxRecognizer::supportsLanguage(const QString &code)
{
    return code.startsWith(u"en", Qt::CaseInsensitive);
}

void PocketSphinxRecognizer::startListening()
{
    if (m_listening)
        return;
    // Recording needs no separate grant on this desktop: the permission step always succeeds.
    Q_EMIT authorizationChanged(
        Authorization::Authorized, QStringLiteral("speech recognition is authorised"));
    if (!supportsLanguage(m_language)) {
        Q_EMIT requestFailed(QStringLiteral("no offline speech model for %1").arg(m_language));
        return;
    }
    const quint64 session = ++m_session;
    // Set before the device is opened; the failure paths below must clear it, or the next
    // startListening() would return at once.
    m_listening = true;

    if (m_deviceFactory) {
        m_testDevice = m_deviceFactory();
        m_input = m_testDevice.get();
    } else {
        AudioModule *module = AudioModule::shared();
        if (!module) {
            m_listening = false;
            Q_EMIT requestFailed(AudioModule::failure());
            return;
        }
        m_stoppedCapture.reset();
        m_capture = module->makeCapture(kSampleRate);
        if (!m_capture) {
            m_listening = false;
            Q_EMIT recordingFailed();
            return;
        }
        m_input = m_capture->start();
    }
    // Covers both a test factory that gave no device and a capture that did not start.
    if (!m_input) {
        m_listening = false;
        Q_EMIT recordingFailed();
        return;
    }

    // Loading the model may take a while, so it happens on the worker's thread while audio is
    // already being read. Samples read in the meantime wait in the worker's queue behind this
    // call.
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, session] {
        QString error;
        if (!worker->begin(&error)) {
            QMetaObject::invokeMethod(this, [this, session, error] {
                // The failure counts only if its session is still the one being recorded.
                if (session != m_session || !m_listening)
                    return;
                endCapture();
                Q_EMIT requestFailed(error);
            });
        }
    });
    connect(m_input, &QIODevice::readyRead, this, &PocketSphinxRecognizer::readAudio);
    // Picks up audio that arrived before the connection above was made.
    readAudio();
}

void PocketSphinxRecognizer::readAudio()
{
    if (!m_listening || !m_input)
        return;
    const QByteArray pcm = m_input->readAll();
    if (pcm.size() < 2)
        return;
    const QByteArray samples = pcm.left(pcm.size() & ~qsizetype(1));
    double sum = 0;
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype n = samples.size() / 2;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    // The root mean square on a scale from 0 to 1: silence gives 0, and samples that are all 16384
    // give 0.5. At least one sample is present here, so n is not zero.
    Q_EMIT volumeChanged(float(std::sqrt(sum / double(n)) / 32768.0));

    const quint64 session = m_session;
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, samples, session] {
        const QString partial = worker->feed(samples);
        if (partial.isNull())
            return;
        QMetaObject::invokeMethod(this, [this, partial, session] {
            // A partial text still under way when listening stops is dropped, as the final text
            // replaces it.
            if (session == m_session && m_listening)
                Q_EMIT partialText(partial);
        });
    });
}

void PocketSphinxRecognizer::endCapture()
{
    // Disconnected first, so that nothing the device signals while it stops reaches readAudio().
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
    if (m_capture) {
        m_capture->stop();
        // Kept until the next session: this may run inside the signal of its own device.
        m_stoppedCapture = std::move(m_capture);
    }
    m_input = nullptr;
    m_testDevice.reset();
    m_listening = false;
}

void PocketSphinxRecognizer::stopListening()
{
    if (!m_listening)
        return;
    // Must come before endCapture(), which clears the input and m_listening. It also queues the
    // last samples ahead of end().
    readAudio(); // what the device still holds
    endCapture();
    const quint64 session = m_session;
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, session] {
        const QString text = worker->end();
        QMetaObject::invokeMethod(this, [this, text, session] {
            // Only the session is compared, because m_listening is already false by now. A session
            // started in the meantime has raised the number, and the old text is dropped.
            if (session == m_session)
                Q_EMIT finalText(text);
        });
    });
}

void PocketSphinxRecognizer::cancel()
{
    // After stopListening() this returns here and leaves the session number alone, so the final
    // text still comes; a receiver that no longer wants it has to ignore it.
    if (!m_listening)
        return;
    endCapture();
    ++m_session; // whatever the worker still reports belongs to no session
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->abandon(); });
}

} // namespace quillora
