#include "ui/audio_visualizer.h"
#include "ui/signal_processing.h"

#include "foundation/native_module.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

using namespace quillora;
namespace sp = quillora::signal_processing;

// The visualiser's numbers: loudness, spectrum, steps, and what the view draws from.
class TstAudioLevel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loudness_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("expected");
        QTest::newRow("full-scale square wave") << 1.0f << 0.6f;
        QTest::newRow("-20 dB") << 0.1f << 0.45f;
        QTest::newRow("-40 dB") << 0.01f << 0.3f;
        QTest::newRow("quieter than -40 dB") << 0.001f << 0.3f;
        QTest::newRow("silence") << 0.0f << 0.3f;
        QTest::newRow("louder than full scale") << 4.0f << 0.6f;
    }
    void loudness()
    {
        QFETCH(float, amplitude);
        QFETCH(float, expected);
        std::vector<float> samples(512);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 ? amplitude : -amplitude;
        QVERIFY(std::abs(sp::normalizedLoudness(samples) - expected) < 1e-4f);
    }

    void loudnessOfNothing() { QCOMPARE(sp::normalizedLoudness({}), 0.3f); }

    void spectrum_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<float>("first");
        QTest::newRow("zeros") << 0.0f << 1024 << 0.0f;
        QTest::newRow("ones") << 1.0f << 1024 << 50.0f;
        QTest::newRow("fewer samples read as zeros") << 1.0f << 512 << 25.0f;
    }
    void spectrum()
    {
        QFETCH(float, value);
        QFETCH(int, count);
        QFETCH(float, first);
        const std::vector<float> samples(count, value);
        const QList<float> magnitudes = sp::magnitudeSpectrum(samples);
        QCOMPARE(magnitudes.size(), 512);
        QVERIFY(std::abs(magnitudes[0] - first) < 1e-3f);
        if (count == 1024) {
            for (int i = 1; i < 512; ++i)
                QVERIFY(std::abs(magnitudes[i]) < 1e-3f);
        }
    }

    // Without GSL's module the spectrum is flat, not garbage.
    void spectrumWithoutTheNumericsModule()
    {
        QTemporaryDir empty;
        native_module::setFolderForTesting(empty.path());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the module numerics did not load"_qs));
        const std::vector<float> ones(1024, 1.0f);
        QCOMPARE(sp::magnitudeSpectrum(ones), QList<float>(512, 0.0f));
        native_module::setFolderForTesting({});
        QVERIFY(std::abs(sp::magnitudeSpectrum(ones).first() - 50.0f) < 1e-3f);
    }

    void steps_data()
    {
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("previous");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("0 to 1") << 1.0f << 0.0f
                                << QList<float>{0.0625f, 0.125f, 0.25f, 0.3125f, 0.40625f, 0.5f, 0.625f, 0.75f, 0.75f, 1, 1};
        QTest::newRow("equal") << 0.4f << 0.4f << QList<float>(11, 0.4f);
    }
    void steps()
    {
        QFETCH(float, target);
        QFETCH(float, previous);
        QFETCH(QList<float>, expected);
        const auto got = sp::interpolatedSteps(target, previous);
        QCOMPARE(QList<float>(got.begin(), got.end()), expected);
    }

    void disc()
    {
        const QList<QPointF> disc = AudioVisualizer::discVertices();
        QCOMPARE(disc.size(), 1081);
        QCOMPARE(disc[0], QPointF(1, 0));
        QVERIFY(std::abs(disc[1].x() - std::cos(0.5 * M_PI / 180)) < 1e-6);
        QCOMPARE(disc[2], QPointF(0, 0));
        QVERIFY((disc.last() - QPointF(1, 0)).manhattanLength() < 1e-5);
    }

    // The line keeps positions 76 to 437; a shorter list reads as zeros past its end.
    void frequencies_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<float>("last");
        QTest::newRow("438 values") << 438 << 437.0f;
        QTest::newRow("437 values") << 437 << 0.0f;
        QTest::newRow("none") << 0 << 0.0f;
    }
    void frequencies()
    {
        QFETCH(int, count);
        QFETCH(float, last);
        AudioVisualizer view;
        QCOMPARE(view.frequencyBuffer().size(), 361);
        QSignalSpy frames(&view, &AudioVisualizer::framesChanged);
        QList<float> values;
        for (int i = 0; i < count; ++i)
            values.append(float(i));
        view.setFrequencyVertices(values);
        QCOMPARE(frames.size(), 1); // one frame per write
        QCOMPARE(view.frequencyBuffer().size(), 362);
        QCOMPARE(view.frequencyBuffer().first(), count > 76 ? 76.0f : 0.0f);
        QCOMPARE(view.frequencyBuffer().last(), last);
    }

    void loudnessDrawsOnce()
    {
        AudioVisualizer view;
        view.setSize(QSizeF(200, 100));
        QSignalSpy frames(&view, &AudioVisualizer::framesChanged);
        view.setLoudnessMagnitude(0.6f);
        QCOMPARE(frames.size(), 1);
        const QList<QPointF> disc = view.discPoints();
        QCOMPARE(disc.size(), 1081);
        QVERIFY((disc[0] - QPointF(130, 50)).manhattanLength() < 1e-4);
        QCOMPARE(view.linePoints().size(), 1081);
    }
};

QTEST_MAIN(TstAudioLevel)
#include "tst_audio_level.moc"
