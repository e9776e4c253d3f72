/*
 * Exercises ContainerManager as the switchboard between callers and named containers: registration
 * by name, routing of show and dismiss actions, and what gets logged. A ContainerQueueHandler
 * claims its name with connect(); after that, an action given to the manager reaches it on a later
 * event loop turn. Tests that inspect a queue therefore call deliver() first, while returned ids
 * and log lines can be checked straight after the call. Where messages matter, a RecordingLogger
 * is shared with the manager, whose second argument is the level that decides what gets through.
 * The last two tests need no manager and check the text forms of log lines and enum values.
 */
#include "hud/container_manager.h"
#include "hud/container_queue_handler.h"
#include "recording_logger.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using quillora::test::RecordingLogger;

namespace {

// The name goes into both the type name and the URL, so "One" gives qrc:/test/One.qml. The log
// quotes it too, which is where `Card` in the expected messages comes from.
ContainerView plainView(const QString &name = QStringLiteral("Card"))
{
    ContainerView view;
    view.typeName = name;
    view.source = QUrl(QStringLiteral("qrc:/test/") + name + QStringLiteral(".qml"));
    return view;
}

ContainerConfiguration columnOf(ContainerViewQueueType queue)
{
    // The zero delay keeps timers out of these tests, so running the pending events is enough to
    // see the result.
    ContainerConfiguration c(ContainerViewDisplayType::vertical, queue);
    c.delayForShowingNext = 0;
    return c;
}

// Lets the queued actions of the manager reach their containers.
void deliver()
{
    // The second pass picks up work that was queued while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data fills the table for the
// slot it is named after. Managers and containers are locals of the tests, so no registration
// carries over from one test to the next.
class TstContainerManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showToUnregisteredNameSendsNothing();
    void idsAreGivenOrNew();
    void actionsArriveOnALaterTurnInOrder();
    void debugLevelGatesMessages_data();
    void debugLevelGatesMessages();
    void dismissAllInContainersReportsMissingNames();
    void dismissAllExceptContainers_data();
    void dismissAllExceptContainers();
    void dismissTopmostInContainers();
    void secondRegistrationTakesNameOver();
    void oldContainerLeavingKeepsReplacementRegistered();
    void destroyedContainerGivesNameBack();
    void removingUnknownNameStillLogs();
    void defaultLoggerLineFormat();
    void logTypeAndDisplayOrderRawValues();
};

void TstContainerManager::showToUnregisteredNameSendsNothing()
{
    auto logger = std::make_shared<RecordingLogger>();
    // Level 1 admits errors but not information, so the refused show has to account for the single
    // recorded line.
    ContainerManager manager(logger, 1);
    const auto id = manager.showInContainer(plainView(), QStringLiteral("Nowhere"), {}, true);
    // An empty optional instead of an id tells the caller that the show was not sent.
    QVERIFY(!id);
    QCOMPARE(logger->lines.size(), 1);
    QCOMPARE(logger->lines.first().first, OverlayContainerLogType::error);
    QCOMPARE(logger->lines.first().second,
        QStringLiteral("Can't get view publisher for `Nowhere`,The overlay container should be "
                       "registered first."));
}

void TstContainerManager::idsAreGivenOrNew()
{
    ContainerManager manager;
    // The handler is declared after the manager it refers to, so it is destroyed first. Keep that
    // order: a handler's destruction still gives its name back to the manager.
    ContainerQueueHandler handler(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    handler.connect();
    const QUuid given = QUuid::createUuid();
    // An id supplied by the caller comes back unchanged. No deliver() is needed, because ids are
    // settled in the call itself and not by the container.
    QCOMPARE(
        manager.showInContainer(plainView(), given, QStringLiteral("A"), {}, nullptr, true), given);
    const auto first = manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    const auto second = manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    QVERIFY(first && second);
    // The views are identical, so the differing ids show that a new one is made per call and not
    // derived from the content.
    QVERIFY(*first != *second && *first != given);
}

void TstContainerManager::actionsArriveOnALaterTurnInOrder()
{
    ContainerManager manager;
    ContainerQueueHandler handler(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    handler.connect();
    const auto first
        = manager.showInContainer(plainView(QStringLiteral("One")), QStringLiteral("A"), {}, true);
    const auto second
        = manager.showInContainer(plainView(QStringLiteral("Two")), QStringLiteral("A"), {}, true);
    // This dismissal is issued before the show it refers to has arrived. It works because actions
    // keep their order: show One, show Two, dismiss One, which leaves Two alone in the queue. If
    // the dismissal overtook the show, One would stay.
    manager.dismissInContainer(*first, QStringLiteral("A"), true);
    // Nothing happens inside the caller's own turn.
    QCOMPARE(handler.count(), 0);
    deliver();
    QCOMPARE(handler.count(), 1);
    QCOMPARE(handler.mainQueue().first().id, *second);
}

void TstContainerManager::debugLevelGatesMessages_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("expected");
    const QString missing = QStringLiteral(
        "Can't get view publisher for `B`,The overlay container should be registered first.");
    const QString sent = QStringLiteral("send view `Card` to container: `A`");
    // The rows build on each other: level 0 records nothing, level 1 records the refused show to
    // `B`, and level 2 adds the connection and the successful send, in the order in which they
    // happen.
    QTest::newRow("0 silences everything") << 0 << QStringList {};
    QTest::newRow("1 lets errors through") << 1 << QStringList {missing};
    QTest::newRow("2 adds information")
        << 2 << QStringList {QStringLiteral("container `A` connected"), sent, missing};
}

void TstContainerManager::debugLevelGatesMessages()
{
    QFETCH(int, level);
    QFETCH(QStringList, expected);
    auto logger = std::make_shared<RecordingLogger>();
    ContainerManager manager(logger, level);
    ContainerQueueHandler handler(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    handler.connect();
    manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    // `B` is never registered, so this call produces the error that separates level 1 from level
    // 0.
    manager.showInContainer(plainView(), QStringLiteral("B"), {}, true);
    QCOMPARE(logger->messages(), expected);
}

void TstContainerManager::dismissAllInContainersReportsMissingNames()
{
    auto logger = std::make_shared<RecordingLogger>();
    ContainerManager manager(logger, 1);
    ContainerQueueHandler a(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    a.connect();
    for (int i = 0; i < 3; ++i)
        manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    deliver();
    QCOMPARE(a.count(), 3);
    // The unregistered `B` is reported during the call, before deliver(), and does not keep `A`
    // from being emptied.
    manager.dismissAllInContainers({QStringLiteral("A"), QStringLiteral("B")}, false, true);
    QCOMPARE(logger->messages(),
        QStringList {QStringLiteral(
            "Can't get view publisher for `B`,The overlay container should be registered first.")});
    deliver();
    QCOMPARE(a.count(), 0);
}

void TstContainerManager::dismissAllExceptContainers_data()
{
    QTest::addColumn<QStringList>("except");
    QTest::addColumn<QList<int>>("remaining"); // A, B, C after the call
    // Each container starts with one view, so 0 means the dismissal reached it and 1 means it was
    // spared.
    QTest::newRow("empty list reaches every container") << QStringList {} << QList<int> {0, 0, 0};
    QTest::newRow("listed names are left alone")
        << QStringList {QStringLiteral("B")} << QList<int> {0, 1, 0};
    QTest::newRow("listing all reaches none")
        << QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
        << QList<int> {1, 1, 1};
    // Lowercase "a" does not spare container "A", so all three are emptied.
    QTest::newRow("names match character for character")
        << QStringList {QStringLiteral("a")} << QList<int> {0, 0, 0};
}

void TstContainerManager::dismissAllExceptContainers()
{
    QFETCH(QStringList, except);
    QFETCH(QList<int>, remaining);
    auto logger = std::make_shared<RecordingLogger>();
    ContainerManager manager(logger, 1);
    // The handlers sit behind unique_ptr because a QObject can be neither copied nor moved, which
    // a growing vector of plain handlers would require.
    std::vector<std::unique_ptr<ContainerQueueHandler>> handlers;
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        handlers.push_back(std::make_unique<ContainerQueueHandler>(
            name, manager, columnOf(ContainerViewQueueType::multiple)));
        handlers.back()->connect();
        manager.showInContainer(plainView(), name, {}, true);
    }
    deliver();
    manager.dismissAllExceptContainers(except, false, true);
    deliver();
    QList<int> counts;
    for (const auto &h : handlers)
        counts.append(h->count());
    QCOMPARE(counts, remaining);
    // Even the "a" row logs nothing: an exception that matches no container is not treated as an
    // error.
    QVERIFY(logger->lines.isEmpty());
}

void TstContainerManager::dismissTopmostInContainers()
{
    ContainerManager manager;
    ContainerQueueHandler a(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    a.connect();
    const auto older = manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    deliver();
    // The unknown name in the list must not stop the dismissal for `A`, where the later of the two
    // views goes and the older one stays.
    manager.dismissTopmostInContainers({QStringLiteral("A"), QStringLiteral("Missing")}, true);
    deliver();
    QCOMPARE(a.count(), 1);
    QCOMPARE(a.mainQueue().first().id, *older);
}

void TstContainerManager::secondRegistrationTakesNameOver()
{
    auto logger = std::make_shared<RecordingLogger>();
    // Level 2 is needed because the removal is logged as information and would be dropped at level
    // 1.
    ContainerManager manager(logger, 2);
    ContainerQueueHandler first(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    ContainerQueueHandler second(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    first.connect();
    // Forgets the messages of the first registration, so that the indexes below count from the
    // second one.
    logger->lines.clear();
    second.connect();
    // The removal (information) comes before the replacement warning (error).
    QCOMPARE(logger->lines.size(), 3);
    QCOMPARE(logger->lines[0],
        std::pair(
            OverlayContainerLogType::info, QStringLiteral("`A` has been removed from manager")));
    QCOMPARE(logger->lines[1],
        std::pair(OverlayContainerLogType::error,
            QStringLiteral(
                "Container `A` already exists. The new container will replace the old one.")));
    // From here on the name leads to the second handler; the first one, though still alive,
    // receives nothing.
    manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    deliver();
    QCOMPARE(first.count(), 0);
    QCOMPARE(second.count(), 1);
}

void TstContainerManager::oldContainerLeavingKeepsReplacementRegistered()
{
    ContainerManager manager;
    ContainerQueueHandler old(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    ContainerQueueHandler replacement(
        QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
    old.connect();
    replacement.connect();
    // The name already belongs to the replacement, so the old container's disconnect must not
    // unregister it. Removing by name alone would cut off the replacement here.
    old.disconnect();
    QVERIFY(manager.isRegistered(QStringLiteral("A")));
    QVERIFY(manager.showInContainer(plainView(), QStringLiteral("A"), {}, true));
    deliver();
    QCOMPARE(replacement.count(), 1);
    // Once the current holder of the name disconnects, the name does become free.
    replacement.disconnect();
    QVERIFY(!manager.isRegistered(QStringLiteral("A")));
}

void TstContainerManager::destroyedContainerGivesNameBack()
{
    ContainerManager manager;
    {
        // The inner block ends the handler's life while a show is still on its way to it. There is
        // no disconnect() call, so it is destruction that has to free the name.
        ContainerQueueHandler gone(
            QStringLiteral("A"), manager, columnOf(ContainerViewQueueType::multiple));
        gone.connect();
        manager.showInContainer(plainView(), QStringLiteral("A"), {}, true);
    }
    QVERIFY(!manager.isRegistered(QStringLiteral("A")));
    deliver(); // the action in flight finds no receiver and is dropped
}

void TstContainerManager::removingUnknownNameStillLogs()
{
    auto logger = std::make_shared<RecordingLogger>();
    ContainerManager manager(logger, 2);
    // The message is written even though nothing was registered under this name, so the log line
    // is no proof that a container existed.
    manager.removeContainer(QStringLiteral("Ghost"));
    QCOMPARE(
        logger->messages(), QStringList {QStringLiteral("`Ghost` has been removed from manager")});
}

void TstContainerManager::defaultLoggerLineFormat()
{
    // The line break is part of the returned text, and the type appears in capitals within
    // brackets.
    QCOMPARE(
        OverlayContainerDefaultLogger::line(OverlayContainerLogType::error, QStringLiteral("boom")),
        QStringLiteral("[ERROR] : boom\n"));
    QCOMPARE(
        OverlayContainerDefaultLogger::line(OverlayContainerLogType::info, QStringLiteral("x")),
        QStringLiteral("[INFO] : x\n"));
}

void TstContainerManager::logTypeAndDisplayOrderRawValues()
{
    // Round trip: each of these types is turned into its raw text and parsed back to the same
    // value.
    for (auto type : {OverlayContainerLogType::debug, OverlayContainerLogType::info,
             OverlayContainerLogType::notice, OverlayContainerLogType::error,
             OverlayContainerLogType::fault})
        QCOMPARE(overlayContainerLogTypeFromRaw(rawValue(type)), type);
    // Parsing is exact. A different capital or an unknown word gives an empty optional and not a
    // fallback value.
    QVERIFY(!overlayContainerLogTypeFromRaw(u"Error"));
    QVERIFY(!overlayContainerLogTypeFromRaw(u"warning"));
    QCOMPARE(containerDisplayOrderFromRaw(u"descending"), ContainerDisplayOrder::descending);
    QCOMPARE(containerDisplayOrderFromRaw(u"ascending"), ContainerDisplayOrder::ascending);
    QVERIFY(!containerDisplayOrderFromRaw(u"Ascending"));
    QVERIFY(!containerDisplayOrderFromRaw(u"asc"));
}

// The guiless main creates a QCoreApplication, which supplies the event loop that deliver() relies
// on. The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstContainerManager)
#include "tst_container_manager.moc"
