/*
 * Watches the application-wide cursor flash time drop to 0 once nothing has been typed or clicked
 * for a given while, and come back when input arrives or the CursorRest object dies. Each test
 * builds a CursorRest of its own, sends synthetic events to the window made in init() and compares
 * resting() with the flash time in the style hints. That flash time is global state, so it is set
 * anew before each test function and data row.
 */
#include "app/cursor_rest.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

using namespace quillora;
using namespace std::chrono_literals;

namespace {

QStyleHints *hints()
{
    return QGuiApplication::styleHints();
}

} // namespace

class TestCursorRest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // noBlinkingStaysNone leaves the flash time at 0; without this line a test run after it
        // would start with no blinking to stop.
        hints()->setCursorFlashTime(1000);
        m_window = std::make_unique<QWindow>();
        m_window->resize(200, 100);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // Left alone, the cursors rest solid; they blink again once gone.
    void restsAfterTheBlinkingTime()
    {
        {
            // The inner scope ends this object before the last comparison, which makes restoring
            // the flash time its destructor's work.
            CursorRest rest(50ms);
            QCOMPARE(hints()->cursorFlashTime(), 1000);
            QTRY_VERIFY(rest.resting());
            QCOMPARE(hints()->cursorFlashTime(), 0);
        }
        QCOMPARE(hints()->cursorFlashTime(), 1000);
    }

    // What the user types or clicks makes them blink again, for another while; the pointer
    // passing over or the wheel does not.
    void inputWakesIt_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("wakes");
        QTest::newRow("a key") << "key" << true;
        QTest::newRow("a click") << "click" << true;
        QTest::newRow("typed through an input method") << "input method" << true;
        QTest::newRow("the pointer moving") << "move" << false;
        QTest::newRow("the wheel") << "wheel" << false;
    }
    void inputWakesIt()
    {
        QFETCH(QString, input);
        QFETCH(bool, wakes);
        CursorRest rest(100ms);
        QTRY_VERIFY(rest.resting());
        if (input == QLatin1String("key")) {
            QTest::keyClick(m_window.get(), Qt::Key_A);
        } else if (input == QLatin1String("click")) {
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 20));
        } else if (input == QLatin1String("input method")) {
            QInputMethodEvent typed(QString(), {});
            typed.setCommitString(QStringLiteral("字"));
            QCoreApplication::sendEvent(m_window.get(), &typed);
        } else if (input == QLatin1String("move")) {
            QTest::mouseMove(m_window.get(), QPoint(30, 30));
        } else {
            QWheelEvent wheel(QPointF(20, 20), m_window->mapToGlobal(QPointF(20, 20)), {},
                QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window.get(), &wheel);
        }
        // Read at once, not polled: a waking input only buys another 100 ms, after which resting()
        // is true again.
        QCOMPARE(rest.resting(), !wakes);
        QCOMPARE(hints()->cursorFlashTime(), wakes ? 1000 : 0);
        if (wakes) {
            QTRY_VERIFY(rest.resting());
            QCOMPARE(hints()->cursorFlashTime(), 0);
        }
    }

    // A desktop that wants no blinking keeps it so, whatever comes.
    void noBlinkingStaysNone()
    {
        hints()->setCursorFlashTime(0);
        {
            CursorRest rest(10ms);
            // Five times the resting time, so a rest that was going to begin would have begun by
            // now.
            QTest::qWait(50);
            QVERIFY(!rest.resting());
            QTest::keyClick(m_window.get(), Qt::Key_A);
            QCOMPARE(hints()->cursorFlashTime(), 0);
        }
        QCOMPARE(hints()->cursorFlashTime(), 0);
    }

private:
    std::unique_ptr<QWindow> m_window;
};

QTEST_MAIN(TestCursorRest)
#include "tst_cursor_rest.moc"
