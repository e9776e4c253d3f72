/*
 * Checks how HUD banners, sheet models and view presenters choose a container and what that
 * container then shows or queues. Tests create named ContainerQueueHandler objects registered with
 * the shared ContainerManager, call the show or dismiss functions, run the event loop through
 * deliver(), and read the queues back. The current target lives in HudTarget::shared() and sheets
 * in VelitraGlobalKeys::shared(); these singletons outlive a single test, so init() resets the
 * target, logger and debug level first. Checks placed before deliver() matter as much as those
 * after it, because they pin down what happens at call time.
 */
#include "hud/container_manager.h"
#include "hud/container_queue_handler.h"
#include "hud/hud_message.h"
#include "hud/hud_target.h"
#include "hud/sheet_model.h"
#include "hud/show_container_view_modifier.h"
#include "recording_logger.h"

#include <QSignalSpy>
#include <QTest>
#include <thread>

using namespace quillora;
using quillora::test::RecordingLogger;

namespace {

// Runs the work that show and dismiss calls post to the GUI thread. The second pass gives work
// posted during the first its turn. processEvents() does not wait for timers that are not yet due,
// so a 2.5 second banner is still present afterwards.
void deliver()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Lists the shown views first and then the queued ones, marked with a suffix, so one comparison
// checks order, text and which queue holds each banner.
QStringList titles(const ContainerQueueHandler &handler)
{
    QStringList out;
    for (const auto &v : handler.mainQueue())
        out.append(v.view.properties.value(QStringLiteral("title")).toString());
    for (const auto &v : handler.tempQueue())
        out.append(v.view.properties.value(QStringLiteral("title")).toString()
            + QStringLiteral(" (waiting)"));
    return out;
}

// The caller owns the handler and must keep it alive while banners are expected; resetting the
// pointer is how a test makes a container vanish.
std::unique_ptr<ContainerQueueHandler> hudContainer(const QString &name)
{
    auto handler = std::make_unique<ContainerQueueHandler>(
        name, ContainerManager::shared(), HUDContainerConfiguration());
    // Without this step the manager could not find the container by name, and banners sent to it
    // would not arrive.
    handler->connect();
    return handler;
}

} // namespace

class TstHudMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so a target left
    // behind by one row does not leak into the next.
    void init();
    void hudConfigurationValues();
    void messageIsItsOwnConfiguration_data();
    void messageIsItsOwnConfiguration();
    void fourBannersShownTheFifthWaits();
    void bannerGoesToTheCurrentTarget();
    void bannerFromWorkerUsesTargetAtCallTime();
    void targetStackSurvivesAnyLeavingOrder();
    void bannerForVanishedTargetFallsBack();
    void dismissHUDContainersNames_data();
    void dismissHUDContainersNames();
    void dismissHUDContainersClearsLoadingBanner();
    void sharedManagerIsSilent();
    void sheetModelsHaveTheirOwnContainers();
    void dismissSheetResetsLater();
    void presenterFollowsItsFlag();
    void presenterIgnoresStartingValueAndMissingContainer();
    void containerWritesFalseBackToPresenter();

private:
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();
};

void TstHudMessages::init()
{
    setHudContainerName(appContainerName());
    m_logger->lines.clear();
    ContainerManager::shared().setLogger(m_logger);
    // Level 0 is what sharedManagerIsSilent() relies on; dismissHUDContainersNames() raises it for
    // itself.
    ContainerManager::shared().setDebugLevel(0);
}

void TstHudMessages::hudConfigurationValues()
{
    const HUDContainerConfiguration c;
    QCOMPARE(c.displayType, ContainerViewDisplayType::vertical);
    QCOMPARE(c.queueType, ContainerViewQueueType::multiple);
    // QCOMPARE needs the same type on both sides, hence the explicit quint64.
    QCOMPARE(c.maximumNumberOfViewsInMultiple, quint64(4));
    QCOMPARE(c.delayForShowingNext, 0.5);
    QCOMPARE(c.spacing, 3.0);
    QCOMPARE(c.alignment, Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(c.dismissGesture->kind, ContainerViewDismissGesture::Kind::swipeUp);
    QCOMPARE(c.shadowStyle->kind, ContainerViewShadowStyle::Kind::disable);
    QCOMPARE(*c.transition, ContainerTransition::scaled().combined(ContainerTransition::fade()));
    // These stay unset, so the container imposes no value and a message's own setting, such as its
    // auto-dismiss, decides.
    QVERIFY(!c.tapToDismiss && !c.backgroundStyle && !c.autoDismiss);
    QCOMPARE(c.displayOrder, ContainerDisplayOrder::ascending);
    QCOMPARE(appContainerName(), QStringLiteral("AppContainer"));
}

void TstHudMessages::messageIsItsOwnConfiguration_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<double>("delay");
    QTest::addColumn<ContainerViewAutoDismiss>("autoDismiss");
    QTest::newRow("ordinary banner leaves after its delay")
        << false << 2.5 << ContainerViewAutoDismiss::seconds(2.5);
    // Both rows use the same delay, so only the loading flag can explain why 2.5 seconds turns
    // into no auto-dismiss at all.
    QTest::newRow("loading banner stays") << true << 2.5 << ContainerViewAutoDismiss::disable();
}

void TstHudMessages::messageIsItsOwnConfiguration()
{
    QFETCH(bool, loading);
    QFETCH(double, delay);
    QFETCH(ContainerViewAutoDismiss, autoDismiss);
    Message m;
    m.title = QStringLiteral("拷贝成功");
    m.loading = loading;
    m.delay = delay;
    // The container's settings go first and the message's second; where both give a value, the
    // second wins.
    const auto r = resolveViewSettings(HUDContainerConfiguration(), m.configuration());
    QCOMPARE(r.autoDismiss, autoDismiss);
    // The banner's own tap and slide from the top beat the container's swipe and scale.
    QCOMPARE(r.dismissGesture.kind, ContainerViewDismissGesture::Kind::tap);
    QCOMPARE(
        r.transition, ContainerTransition::move(Qt::TopEdge).combined(ContainerTransition::fade()));
    QCOMPARE(r.shadowStyle.kind, ContainerViewShadowStyle::Kind::disable);
    QCOMPARE(r.animation, Animation::platformDefault());
    QCOMPARE(m.containerView().typeName, QStringLiteral("Message"));
    QCOMPARE(m.containerView().properties.value(QStringLiteral("title")).toString(),
        QStringLiteral("拷贝成功"));
}

void TstHudMessages::fourBannersShownTheFifthWaits()
{
    auto app = hudContainer(appContainerName());
    // One more than the limit of 4 in HUDContainerConfiguration: 1 to 4 enter the main queue in
    // sending order and 5 is held in the waiting queue.
    for (int i = 1; i <= 5; ++i)
        ContainerManager::showHUDMessage(QStringLiteral("消息%1").arg(i));
    deliver();
    QCOMPARE(titles(*app),
        (QStringList {QStringLiteral("消息1"), QStringLiteral("消息2"), QStringLiteral("消息3"),
            QStringLiteral("消息4"), QStringLiteral("消息5 (waiting)")}));
}

void TstHudMessages::bannerGoesToTheCurrentTarget()
{
    auto app = hudContainer(appContainerName());
    auto sheet = hudContainer(QStringLiteral("SHEET-1"));
    HudTarget::shared().push(QStringLiteral("SHEET-1"));
    ContainerManager::showHUDMessage(QStringLiteral("在弹窗里"));
    // Neither banner has been delivered yet. The first must still reach the sheet although its
    // name is gone from the stack by then, which shows that the target is read when the call is
    // made.
    HudTarget::shared().remove(QStringLiteral("SHEET-1"));
    ContainerManager::showHUDMessage(QStringLiteral("在窗口里"));
    deliver();
    QCOMPARE(titles(*sheet), QStringList {QStringLiteral("在弹窗里")});
    QCOMPARE(titles(*app), QStringList {QStringLiteral("在窗口里")});
}

void TstHudMessages::bannerFromWorkerUsesTargetAtCallTime()
{
    auto app = hudContainer(appContainerName());
    auto sheet = hudContainer(QStringLiteral("SHEET-2"));
    std::thread worker([] { ContainerManager::showHUDMessage(QStringLiteral("来自后台")); });
    // Joining first guarantees that the call has finished, and so has read its target, before the
    // push below changes it.
    worker.join();
    // A sheet opens before the GUI thread gets to the banner: it still goes to the window.
    HudTarget::shared().push(QStringLiteral("SHEET-2"));
    // Still empty, because a banner is handed to the GUI thread's event loop and not inserted
    // directly by the calling thread.
    QCOMPARE(app->count(), 0);
    deliver();
    QCOMPARE(titles(*app), QStringList {QStringLiteral("来自后台")});
    QCOMPARE(sheet->count(), 0);
    HudTarget::shared().remove(QStringLiteral("SHEET-2"));
}

void TstHudMessages::targetStackSurvivesAnyLeavingOrder()
{
    // The stack goes from AppContainer, SHEET, EDITOR to AppContainer, EDITOR and then to
    // AppContainer alone. Removal works by name and not by popping the top, so screens may leave
    // in whatever order they close.
    auto &target = HudTarget::shared();
    target.push(QStringLiteral("SHEET"));
    target.push(QStringLiteral("EDITOR"));
    QCOMPARE(hudContainerName(), QStringLiteral("EDITOR"));
    // The sheet's content goes first (a model swapped while its inner screen is shown).
    target.remove(QStringLiteral("SHEET"));
    QCOMPARE(hudContainerName(), QStringLiteral("EDITOR"));
    target.remove(QStringLiteral("EDITOR"));
    QCOMPARE(hudContainerName(), appContainerName());
    // The base is never removed, and removing an unknown name changes nothing.
    target.remove(appContainerName());
    target.remove(QStringLiteral("UNKNOWN"));
    QCOMPARE(target.stack(), QStringList {appContainerName()});
    // Replaces the current name outright. The singleton keeps this value after the test, and
    // init() puts the window's name back.
    setHudContainerName(QStringLiteral("AppContainerSheetID"));
    QCOMPARE(hudContainerName(), QStringLiteral("AppContainerSheetID"));
}

void TstHudMessages::bannerForVanishedTargetFallsBack()
{
    auto app = hudContainer(appContainerName());
    auto lower = hudContainer(QStringLiteral("LOWER"));
    auto sheet = hudContainer(QStringLiteral("SHEET-3"));
    HudTarget::shared().push(QStringLiteral("LOWER"));
    HudTarget::shared().push(QStringLiteral("SHEET-3"));
    // The banner is bound to SHEET-3 here, with LOWER beneath it and the window at the base.
    std::thread worker([] { ContainerManager::showHUDMessage(QStringLiteral("弹窗已关")); });
    worker.join();
    // The sheet closes before delivery: the banner goes to the container below it.
    HudTarget::shared().remove(QStringLiteral("SHEET-3"));
    sheet.reset();
    deliver();
    QCOMPARE(titles(*lower), QStringList {QStringLiteral("弹窗已关")});
    // With no registered target left, "AppContainer" gets it.
    std::thread second([] { ContainerManager::showHUDMessage(QStringLiteral("回到窗口")); });
    second.join();
    // Only the container goes away; the name LOWER is still on the stack. The fallback therefore
    // has to look for a registered container and cannot rely on the stack alone.
    lower.reset();
    deliver();
    QCOMPARE(titles(*app), QStringList {QStringLiteral("回到窗口")});
}

void TstHudMessages::dismissHUDContainersNames_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("reportedMissing");
    // The window's own name is missing from the expected lists because its container exists; only
    // names without a container are reported.
    QTest::newRow("window only") << appContainerName() << QString()
                                 << QStringList {QStringLiteral("AppContainerSheetID")};
    QTest::newRow("an extra container")
        << appContainerName() << QStringLiteral("X")
        << QStringList {QStringLiteral("AppContainerSheetID"), QStringLiteral("X")};
    QTest::newRow("the open sheet's container is added")
        << QStringLiteral("S") << QString()
        << QStringList {QStringLiteral("AppContainerSheetID"), QStringLiteral("S")};
    // The name S arrives both as target and as extra. A second S in the result would mean that
    // duplicates are not dropped.
    QTest::newRow("an extra equal to the target is listed once")
        << QStringLiteral("S") << QStringLiteral("S")
        << QStringList {QStringLiteral("AppContainerSheetID"), QStringLiteral("S")};
}

void TstHudMessages::dismissHUDContainersNames()
{
    QFETCH(QString, target);
    QFETCH(QString, extra);
    QFETCH(QStringList, reportedMissing);
    auto app = hudContainer(appContainerName());
    if (target != appContainerName())
        HudTarget::shared().push(target);
    // Raised only after the container is set up, so nothing logged during registration can end up
    // in the result.
    ContainerManager::shared().setDebugLevel(1);
    // There is no deliver() afterwards: missing containers must be reported before the call
    // returns. An empty extra stands for no extra argument.
    ContainerManager::dismissHUDContainers(extra.isEmpty() ? std::nullopt : std::optional(extra));
    QStringList missing;
    for (const auto &message : m_logger->messages())
        missing.append(message.section(QLatin1Char('`'), 1, 1));
    QCOMPARE(missing, reportedMissing);
}

void TstHudMessages::dismissHUDContainersClearsLoadingBanner()
{
    auto app = hudContainer(appContainerName());
    ContainerManager::showHUDMessage(
        QStringLiteral("加载中"), std::nullopt, std::nullopt, true, 2.5);
    // Six banners in total with the loading one: four are shown and two wait.
    for (int i = 0; i < 5; ++i)
        ContainerManager::showHUDMessage(QStringLiteral("排队"));
    deliver();
    QCOMPARE(app->count(), 4);
    ContainerManager::dismissHUDContainers();
    deliver();
    QCOMPARE(app->count(), 0);
    // The waiting queue has to be emptied too; otherwise the two held banners could move up into
    // the freed places.
    QCOMPARE(app->waitingCount(), 0);
}

void TstHudMessages::sharedManagerIsSilent()
{
    auto app = hudContainer(appContainerName());
    ContainerManager::showHUDMessage(QStringLiteral("静默"));
    // This also addresses AppContainerSheetID, which has no container here. At debug level 1 that
    // would be logged, so an empty log shows that level 0 suppresses it.
    ContainerManager::dismissHUDContainers();
    deliver();
    QVERIFY(m_logger->lines.isEmpty());
}

void TstHudMessages::sheetModelsHaveTheirOwnContainers()
{
    // Both models open the same URL, so differing container and content ids cannot come from the
    // address.
    auto *content = new ShowSheetModelContent(QUrl(QStringLiteral("qrc:/sheet/Login.qml")), {});
    ShowSheetModel first(true, content);
    ShowSheetModel second(
        true, new ShowSheetModelContent(QUrl(QStringLiteral("qrc:/sheet/Login.qml")), {}));
    QVERIFY(first.presented());
    QCOMPARE(first.sheetContent(), content);
    QVERIFY(first.containID() != second.containID());
    // QUuid::fromString() gives a null id for text it cannot parse, so this checks that the
    // container name is a well-formed UUID.
    QVERIFY(!QUuid::fromString(first.containID()).isNull());
    QVERIFY(!first.previousContainID());
    QVERIFY(first.sheetContent()->id() != second.sheetContent()->id());
}

void TstHudMessages::dismissSheetResetsLater()
{
    auto &keys = VelitraGlobalKeys::shared();
    keys.presentSheet(QUrl(QStringLiteral("qrc:/sheet/Profile.qml")));
    // QPointer turns null when its object is destroyed, which makes the last check of this test
    // meaningful.
    QPointer<ShowSheetModel> old = keys.showSheetModel();
    QVERIFY(old->presented());
    const QString oldId = old->containID();
    // Only schedules the swap. The model is replaced by a fresh, unpresented one when the event
    // loop runs, so code running right after this call still sees the old one.
    keys.dismissSheet();
    QCOMPARE(keys.showSheetModel(), old.data()); // nothing changed yet
    deliver();
    QVERIFY(keys.showSheetModel() != old.data());
    QVERIFY(!keys.showSheetModel()->presented());
    QVERIFY(!keys.showSheetModel()->sheetContent());
    QVERIFY(keys.showSheetModel()->containID() != oldId);
    // The replaced model is still there for the sheet that is closing.
    QVERIFY(old);
}

void TstHudMessages::presenterFollowsItsFlag()
{
    auto app = hudContainer(QStringLiteral("P"));
    ContainerView view;
    view.typeName = QStringLiteral("Card");
    view.source = QUrl(QStringLiteral("qrc:/test/Card.qml"));
    ShowContainerViewModifier presenter(QStringLiteral("P"), view, {}, false, false);
    QSignalSpy removed(app.get(), &ContainerQueueHandler::viewRemoved);

    presenter.setValue(true);
    // The id is available as soon as the flag is set, before the container has received the view.
    const QUuid first = *presenter.identifiableViewID();
    deliver();
    QCOMPARE(app->mainQueue().first().id, first);
    presenter.setValue(false);
    deliver();
    QCOMPARE(app->count(), 0);
    // The container sees the flag go false itself; the presenter's own dismiss then finds
    // nothing more to remove.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(presenter.identifiableViewID(), first); // the id is kept

    presenter.setValue(true);
    // Each showing gets a new id, so a late dismiss for the first one cannot hit the second.
    const QUuid second = *presenter.identifiableViewID();
    QVERIFY(second != first);
    deliver();
    QCOMPARE(app->mainQueue().first().id, second);
    presenter.setValue(false);
    deliver();
    QCOMPARE(app->count(), 0);
}

void TstHudMessages::presenterIgnoresStartingValueAndMissingContainer()
{
    ContainerView view;
    view.typeName = QStringLiteral("Card");
    ShowContainerViewModifier toNowhere(QStringLiteral("NOWHERE"), view, {}, false, true);
    // No container is registered under this name, so the presenter records no id.
    toNowhere.setValue(true);
    QVERIFY(!toNowhere.identifiableViewID());
    toNowhere.setValue(false); // nothing to dismiss, nothing sent

    // A presenter made while its flag is already true shows nothing until the flag changes.
    auto app = hudContainer(QStringLiteral("Q"));
    ShowContainerViewModifier early(QStringLiteral("Q"), view, {}, true, true);
    deliver();
    QCOMPARE(app->count(), 0);
    // Setting true straight away would be no change. Going through false makes the next line a
    // real change, and exactly one view results.
    early.setValue(false);
    early.setValue(true);
    deliver();
    QCOMPARE(app->count(), 1);
}

void TstHudMessages::containerWritesFalseBackToPresenter()
{
    auto app = hudContainer(QStringLiteral("R"));
    ContainerView view;
    view.typeName = QStringLiteral("Card");
    ShowContainerViewModifier presenter(QStringLiteral("R"), view, {}, false, true);
    presenter.setValue(true);
    ContainerManager::shared().showInContainer(
        view, QStringLiteral("R"), {}, true); // someone else's view
    deliver();
    QCOMPARE(app->count(), 2);
    // Takes the view added last, which is not the presenter's, so the presenter's flag must stay
    // true.
    app->dismissTopmostView(true); // the other view (latest)
    QVERIFY(presenter.value());
    // The flag is written back during this call; no event loop run is needed before the next
    // check.
    app->dismiss(*presenter.identifiableViewID(), true);
    QVERIFY(!presenter.value());
    // The presenter's own dismiss for an id that is gone reaches nobody else.
    ContainerManager::shared().showInContainer(view, QStringLiteral("R"), {}, true);
    deliver();
    // Two views were dismissed and one was added since the count of 2. A dismiss that fell back to
    // the topmost view would leave 0.
    QCOMPARE(app->count(), 1);
}

// A core application is enough: the tests need an event loop but open no window, and the QML URLs
// are only passed around as values.
QTEST_GUILESS_MAIN(TstHudMessages)
#include "tst_hud_messages.moc"
