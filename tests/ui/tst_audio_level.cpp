#include "platform/native_module.h"
#include "ui/audio_visualizer.h"
#include "ui/signal_processing.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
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
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"the module numerics did not load"_qs));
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
                                << QList<float> {0.0625f, 0.125f, 0.25f, 0.3125f, 0.40625f, 0.5f,
                                       0.625f, 0.75f, 0.75f, 1, 1};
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

    // The line keeps positions 76 to 437; a shorter list reads as zeros past its end. Each
    // write is drawn: the line reaches further out to the left and right where its values do.
    void frequencies_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<float>("last");
        QTest::addColumn<double>("reachLeft");
        QTest::addColumn<double>("reachRight");
        // 200 x 100 at the first loudness: the line stands 16.5 out, values of 1 push it to 50.
        QTest::newRow("438 values") << 438 << 437.0f << 50.0 << 50.0;
        // The last value closes the ring at the right, back on the bare line.
        QTest::newRow("437 values") << 437 << 0.0f << 50.0 << 16.5;
        QTest::newRow("none") << 0 << 0.0f << 16.5 << 16.5;
    }
    void frequencies()
    {
        QFETCH(int, count);
        QFETCH(float, last);
        QFETCH(double, reachLeft);
        QFETCH(double, reachRight);
        Stage stage;
        AudioVisualizer &view = stage.view;
        QCOMPARE(view.frequencyBuffer().size(), 361);
        QImage before = stage.drawn();
        if (before.isNull())
            QSKIP("the line is drawn only by a hardware scene graph");
        QVERIFY(std::abs(reach(before, -1) - 16.5) <= 2);
        QList<float> values;
        for (int i = 0; i < count; ++i)
            values.append(float(i));
        view.setFrequencyVertices(values);
        QCOMPARE(view.frequencyBuffer().size(), 362);
        QCOMPARE(view.frequencyBuffer().first(), count > 76 ? 76.0f : 0.0f);
        QCOMPARE(view.frequencyBuffer().last(), last);
        const QImage after = stage.drawn();
        QVERIFY2(std::abs(reach(after, -1) - reachLeft) <= 2,
            qPrintable(QString::number(reach(after, -1))));
        QVERIFY2(std::abs(reach(after, 1) - reachRight) <= 2,
            qPrintable(QString::number(reach(after, 1))));
    }

    // A loudness written is drawn: the disc grows past where it stood.
    void loudnessDrawsOnce()
    {
        Stage stage;
        AudioVisualizer &view = stage.view;
        const QImage before = stage.drawn();
        if (before.isNull())
            QSKIP("the disc is drawn only by a hardware scene graph");
        const QPoint inside(125, 50); // 25 right of the centre: outside a 15 disc, inside a 30 one
        QCOMPARE(before.pixelColor(inside), QColor(Qt::black));
        QVERIFY(isDisc(before.pixelColor(110, 50)));
        view.setLoudnessMagnitude(0.6f);
        const QImage after = stage.drawn();
        QVERIFY(isDisc(after.pixelColor(inside)));
        QCOMPARE(after.pixelColor(180, 50), QColor(Qt::black));
        QVERIFY(std::abs(reach(after, 1) - 33) <= 2);
        const QList<QPointF> disc = view.discPoints();
        QCOMPARE(disc.size(), 1081);
        QVERIFY((disc[0] - QPointF(130, 50)).manhattanLength() < 1e-4);
        QCOMPARE(view.linePoints().size(), 1081);
    }

private:
    // The view alone in a 200 x 100 window.
    struct Stage
    {
        QQuickWindow window;
        AudioVisualizer view;
        Stage()
        {
            window.resize(200, 100);
            view.setParentItem(window.contentItem());
            view.setSize(QSizeF(200, 100));
            window.show();
        }
        // The window as drawn now, or null where the scene graph cannot draw the shapes.
        QImage drawn()
        {
            if (!QTest::qWaitForWindowExposed(&window)
                || window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
                return {};
            QImage image = window.grabWindow();
            return image.scaled(200, 100);
        }
    };

    static bool isDisc(const QColor &c)
    {
        return c.red() > 200 && c.green() < 150 && c.blue() < 100;
    }

    // How far from the centre along the middle row, to the left (-1) or right (1), the first
    // pixel of the white line stands.
    static double reach(const QImage &image, int direction)
    {
        for (int d = 1; d < 100; ++d) {
            const int x = 100 + direction * d;
            if (x < 0 || x >= image.width())
                break;
            const QColor c = image.pixelColor(x, 50);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                return d;
        }
        return -1;
    }
};

QTEST_MAIN(TstAudioLevel)
#include "tst_audio_level.moc"
