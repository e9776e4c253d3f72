// Start-up's garbage goes once the window has shown its first frame and the start has settled:
// objects the QML engine owns and nothing reaches are collected then, not before.
#include "app/check_for_updates.h"
#include "app/main_window.h"
#include "app/program.h"

#include <QJSValue>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using namespace std::chrono_literals;

class TstStartupGarbage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void collectedAfterTheFirstFrame();
};

void TstStartupGarbage::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void TstStartupGarbage::collectedAfterTheFirstFrame()
{
    CheckForUpdatesViewModel noUpdates(nullptr, {});
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &noUpdates);
    QVERIFY(window);
    // Owned by the engine, reached by nothing once the value is gone.
    QPointer<QObject> garbage = new QObject;
    (void)engine.newQObject(garbage.data());
    QPointer<QObject> kept = new QObject(this);
    (void)engine.newQObject(kept.data());

    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    releaseStartupGarbage(engine, *window, 1s);
    QTRY_VERIFY(!frames.isEmpty());
    QVERIFY(garbage);
    QTRY_VERIFY(!garbage);
    // What C++ owns stays.
    QVERIFY(kept);
}

QTEST_MAIN(TstStartupGarbage)
#include "tst_startup_garbage.moc"
