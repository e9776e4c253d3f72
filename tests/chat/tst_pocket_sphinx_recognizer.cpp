/*
 * Runs the speech recognizer on recorded samples and checks the signals that end a session: a
 * final text, a failure, or nothing after a cancel. The recording is read once at the start, and
 * most recognizers here get it through a device factory set before listening begins. Stopping ends
 * listening at once while the transcript follows later through the event loop, so tests wait for
 * it. The last tests cover a missing audio module and the reading of WAVE bytes, which the
 * recording itself depends on.
 */
#include "chat/audio_module.h"
#include "chat/pocket_sphinx_recognizer.h"
#include "chat/wav_audio.h"
#include "platform/native_module.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Voice input from a recorded WAVE file (espeak-ng saying "hello world, what is the weather
// today") instead of the microphone.
class TstPocketSphinxRecognizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recognisesRecordedSpeech();
    void cancelledSessionHasNoTranscript();
    void languageWithoutModelFails_data();
    void languageWithoutModelFails();
    void withoutTheAudioModule_data();
    void withoutTheAudioModule();
    void wavReading_data();
    void wavReading();

private:
    // Must be called before startListening(), or the session would use the microphone. The lambda
    // holds its own copy of the samples and makes a new buffer on each call, so a second session
    // on the same recognizer hears the recording from its beginning.
    void feedRecording(PocketSphinxRecognizer &r)
    {
        r.setAudioDeviceFactory([pcm = m_audio.pcm] {
            auto device = std::make_unique<QBuffer>();
            device->setData(pcm);
            // The device is handed over already open, at position 0.
            device->open(QIODevice::ReadOnly);
            return device;
        });
    }

    // Filled once by initTestCase() and only read afterwards.
    WavAudio m_audio;
};

void TstPocketSphinxRecognizer::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so a machine without the model
    // reports no failures.
    if (!QFile::exists(QDir(PocketSphinxRecognizer::modelFolder()).filePath(u"en-us.lm.bin"_qs)))
        QSKIP("pocketsphinx-en-us is not installed");
    QFile file(QStringLiteral(QUILLORA_TEST_DATA "/hello_world_16k.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<WavAudio> audio = WavAudio::fromWav(file.readAll());
    QVERIFY(audio);
    // The recognizer is later given bare samples with no header, so the rate and channel count
    // have to be checked here.
    QCOMPARE(audio->sampleRate, 16000);
    QCOMPARE(audio->channels, 1);
    m_audio = *audio;
}

void TstPocketSphinxRecognizer::recognisesRecordedSpeech()
{
    PocketSphinxRecognizer r;
    feedRecording(r);
    QSignalSpy partial(&r, &SpeechRecognizer::partialText);
    QSignalSpy final(&r, &SpeechRecognizer::finalText);
    QSignalSpy failed(&r, &SpeechRecognizer::requestFailed);
    QSignalSpy volume(&r, &SpeechRecognizer::volumeChanged);
    r.setLanguage(u"en-US"_qs);
    r.startListening();
    QVERIFY(r.isListening());
    // Waits until some speech has been decoded. Stopping earlier could leave the final text
    // without the words checked below.
    QTRY_VERIFY_WITH_TIMEOUT(!partial.isEmpty(), 30'000);
    r.stopListening();
    // Listening is over as soon as stopListening() returns, although the final text is still to
    // come.
    QVERIFY(!r.isListening());
    QVERIFY(final.wait(30'000));
    const QString text = final.first().first().toString();
    // Two fragments are enough, so a misheard word elsewhere in the sentence does not fail the
    // test.
    QVERIFY2(text.contains(u"world"_qs) && text.contains(u"what is"_qs), qPrintable(text));
    QVERIFY(failed.isEmpty());
    QVERIFY(!volume.isEmpty() && volume.first().first().toFloat() > 0.01f);
}

void TstPocketSphinxRecognizer::cancelledSessionHasNoTranscript()
{
    PocketSphinxRecognizer r;
    feedRecording(r);
    QSignalSpy final(&r, &SpeechRecognizer::finalText);
    r.startListening();
    // Cancels with no return to the event loop in between, so the session is dropped right after
    // its start.
    r.cancel();
    QVERIFY(!r.isListening());

    // The next session starts clean, and its text is the only one: the cancelled session's
    // would have come first.
    r.startListening();
    r.stopListening();
    QVERIFY(final.wait(30'000));
    QCOMPARE(final.count(), 1);
}

void TstPocketSphinxRecognizer::languageWithoutModelFails_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Mandarin") << u"zh-CN"_qs;
    QTest::newRow("Cantonese of Hong Kong") << u"zh-HK"_qs;
    QTest::newRow("Japanese") << u"ja-JP"_qs;
}

void TstPocketSphinxRecognizer::languageWithoutModelFails()
{
    QFETCH(QString, language);
    PocketSphinxRecognizer r;
    feedRecording(r);
    QSignalSpy failed(&r, &SpeechRecognizer::requestFailed);
    QSignalSpy authorised(&r, &SpeechRecognizer::authorizationChanged);
    r.setLanguage(language);
    r.startListening();
    // Checked without waiting: the refusal has to be signalled before startListening() returns.
    // Its text names the language code, and authorizationChanged comes once with it.
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(language));
    QCOMPARE(authorised.size(), 1);
    QVERIFY(!r.isListening());
}

void TstPocketSphinxRecognizer::withoutTheAudioModule_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::newRow("from the microphone") << true;
    QTest::newRow("from a recording") << false;
}

// Without the audio module voice input ends at once with the text the user is shown, and
// comes back once the module can be had.
void TstPocketSphinxRecognizer::withoutTheAudioModule()
{
    QFETCH(bool, microphone);
    QTemporaryDir empty;
    // An empty folder leaves the loader no audio module to find.
    native_module::setFolderForTesting(empty.path());
    // Has to come before the load is tried, as it covers later messages only. Qt Test also fails a
    // row in which the message never appears, so each of the two rows must try the load anew.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the module audio did not load"_qs));
    {
        PocketSphinxRecognizer r;
        if (!microphone)
            feedRecording(r);
        QSignalSpy failed(&r, &SpeechRecognizer::requestFailed);
        r.startListening();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), AudioModule::failure());
        QVERIFY(!r.isListening());
        QVERIFY(AudioModule::unavailable());
    }
    native_module::setFolderForTesting({});
    // Changing the folder also clears the remembered failure, so shared() can load the module in
    // the same process.
    QVERIFY(!AudioModule::unavailable());
    QVERIFY(AudioModule::shared());
}

void TstPocketSphinxRecognizer::wavReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    WavAudio a;
    a.sampleRate = 24000;
    a.channels = 1;
    // Three 16-bit samples, 1, 2 and 3, low byte first.
    a.pcm = QByteArray("\x01\x00\x02\x00\x03\x00", 6);
    const QByteArray good = a.toWav();
    QTest::newRow("written by us") << good << true;
    // Two bytes fewer leave 4 of the 6 data bytes. The header then promises more than there is,
    // and the file must still be read.
    QTest::newRow("data cut short") << good.left(good.size() - 2) << true;
    QTest::newRow("not RIFF") << QByteArray("RIFX") + good.mid(4) << false;
    QByteArray eightBit = good;
    // Offset 34 of the header holds the bits per sample.
    eightBit[34] = 8;
    QTest::newRow("8-bit samples") << eightBit << false;
    QByteArray floatFormat = good;
    // Offset 20 holds the format code, where 3 means floating point and 1 plain integers.
    floatFormat[20] = 3;
    QTest::newRow("float encoding") << floatFormat << false;
    // 30 bytes end before the sample size at offset 34, so there is nothing to check it against.
    QTest::newRow("header only") << good.left(30) << false;
}

void TstPocketSphinxRecognizer::wavReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    const std::optional<WavAudio> audio = WavAudio::fromWav(bytes);
    QCOMPARE(bool(audio), readable);
    if (audio) {
        QCOMPARE(audio->sampleRate, 24000);
        // Whole 16-bit samples take an even number of bytes, and the shortened file still has 4.
        QVERIFY(audio->pcm.size() % 2 == 0);
        QVERIFY(audio->pcm.size() >= 4);
    }
}

QTEST_GUILESS_MAIN(TstPocketSphinxRecognizer)
#include "tst_pocket_sphinx_recognizer.moc"
