/*
 * Covers the value types behind the overlay containers, from raw configuration to what QML reads.
 * Settings come from structs or variant maps, are merged for one view by resolveViewSettings(), or
 * are turned into typed values such as HudLayout and HudGesture. Further tests cover the rules for
 * timers and swipes and the fallback environment. A test with a _data partner runs once per row of
 * it. The class has no fields, so the tests pass no state through it, but those for delayed
 * actions need a running event loop and real time.
 */
#include "hud/container_configuration.h"
#include "hud/container_configuration_variant.h"
#include "hud/container_environment.h"
#include "hud/container_values.h"
#include "hud/delayed_action.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

using namespace quillora;

class TstContainerConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void minimalConfigurationDefaults();
    void resolution_data();
    void resolution();
    void actionsRunViewFirst();
    void autoDismissRange_data();
    void autoDismissRange();
    void swipeDirection_data();
    void swipeDirection();
    void delayedActionRunsOnceUnlessCancelled();
    void delayedActionOutOfRangeNeverRuns();
    void defaultEnvironmentOnlyWarns();
    void variantConfiguration();
    void typedGestures_data();
    void typedGestures();
    void typedLayout_data();
    void typedLayout();
    void layoutPlacement_data();
    void layoutPlacement();
    void typedDecorations();
};

void TstContainerConfiguration::minimalConfigurationDefaults()
{
    const ContainerConfiguration c(
        ContainerViewDisplayType::vertical, ContainerViewQueueType::multiple);
    QCOMPARE(c.spacing, 10.0);
    QCOMPARE(c.insets, QMarginsF());
    QVERIFY(!c.clipped);
    QCOMPARE(c.ignoresSafeArea, ContainerIgnoresSafeArea::disable());
    QCOMPARE(c.displayOrder, ContainerDisplayOrder::ascending);
    QCOMPARE(c.delayForShowingNext, 0.5);
    // The largest quint64 stands for no practical limit.
    QCOMPARE(c.maximumNumberOfViewsInMultiple, std::numeric_limits<quint64>::max());
    // Unset is kept apart from disabled: an empty optional lets the other side decide during the
    // merge, or falls to an off value when neither side speaks.
    QVERIFY(!c.backgroundStyle && !c.shadowStyle && !c.dismissGesture && !c.transition
        && !c.autoDismiss);
    QCOMPARE(c.backgroundTransitionStyle, ContainerBackgroundTransitionStyle::opacity);
    QVERIFY(!c.appearAction && !c.disappearAction);
    // Unlike the optionals above, the animation starts out filled; having none must be asked for,
    // as variantConfiguration() does.
    QCOMPARE(c.animation, Animation::platformDefault());

    // With nothing set on either side the merge still ends in concrete values, such as disable and
    // identity, so users of the result need not handle missing ones.
    const ResolvedViewSettings r = resolveViewSettings(c, ContainerViewConfiguration {});
    QCOMPARE(r.backgroundStyle.kind, ContainerBackgroundStyle::Kind::disable);
    QCOMPARE(r.shadowStyle.kind, ContainerViewShadowStyle::Kind::disable);
    QCOMPARE(r.dismissGesture.kind, ContainerViewDismissGesture::Kind::disable);
    QCOMPARE(r.transition, ContainerTransition::identity());
    QCOMPARE(r.autoDismiss, ContainerViewAutoDismiss::disable());
    QVERIFY(!r.tapToDismiss);
}

void TstContainerConfiguration::resolution_data()
{
    QTest::addColumn<ContainerViewDisplayType>("display");
    QTest::addColumn<bool>("containerTap");
    // Has three states: true, false, and empty for a view that leaves the matter to its container.
    QTest::addColumn<std::optional<bool>>("viewTap");
    QTest::addColumn<bool>("viewShadow");
    // Held as int so that the rows can combine alignment flags directly; the test converts the
    // resolved value before comparing.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("tap");
    QTest::addColumn<bool>("shadow");
    using D = ContainerViewDisplayType;
    // The view sets a shadow here, yet the result has none: in a column only the container's own
    // shadow could count.
    QTest::newRow("column sits bottom centre, view shadow ignored")
        << D::vertical << false << std::optional<bool>() << true
        << int(Qt::AlignHCenter | Qt::AlignBottom) << false << false;
    QTest::newRow("row sits at the leading edge")
        << D::horizontal << false << std::optional<bool>() << false
        << int(Qt::AlignLeft | Qt::AlignVCenter) << false << false;
    // The view's false loses in a column. The stacking row with the same two tap values gives the
    // opposite result.
    QTest::newRow("column tap is the container's only")
        << D::vertical << true << std::optional<bool>(false) << false
        << int(Qt::AlignHCenter | Qt::AlignBottom) << true << false;
    // Same input as the first row except for the layout, and now the view's shadow is kept.
    QTest::newRow("stacking centres and honours the view's shadow")
        << D::stacking << false << std::optional<bool>() << true << int(Qt::AlignCenter) << false
        << true;
    // An explicit false is a decision by the view and differs from the empty optional in the next
    // row.
    QTest::newRow("stacking: the view's false beats the container's true")
        << D::stacking << true << std::optional<bool>(false) << false << int(Qt::AlignCenter)
        << false << false;
    QTest::newRow("stacking: the container's true applies when the view says nothing")
        << D::stacking << true << std::optional<bool>() << false << int(Qt::AlignCenter) << true
        << false;
}

void TstContainerConfiguration::resolution()
{
    QFETCH(ContainerViewDisplayType, display);
    QFETCH(bool, containerTap);
    QFETCH(std::optional<bool>, viewTap);
    QFETCH(bool, viewShadow);
    QFETCH(int, alignment);
    QFETCH(bool, tap);
    QFETCH(bool, shadow);
    ContainerConfiguration c(display, ContainerViewQueueType::multiple);
    c.tapToDismiss = containerTap;
    // Only the container sets a transition, so the merged value has to fall back to it.
    c.transition = ContainerTransition::scaled();
    // Both sides set a gesture, and of different kinds, so the result shows whose setting wins.
    c.dismissGesture = ContainerViewDismissGesture::of(ContainerViewDismissGesture::Kind::swipeUp);
    ContainerViewConfiguration v;
    v.tapToDismiss = viewTap;
    // The container sets no shadow in any row, so a radius in the result can only come from the
    // view.
    if (viewShadow)
        v.shadowStyle = ContainerViewShadowStyle::radius(4);
    v.dismissGesture = ContainerViewDismissGesture::of(ContainerViewDismissGesture::Kind::tap);
    const auto r = resolveViewSettings(c, v);
    QCOMPARE(int(r.alignment), alignment);
    QCOMPARE(r.tapToDismiss, tap);
    QCOMPARE(r.shadowStyle.kind == ContainerViewShadowStyle::Kind::radius, shadow);
    // Gesture, transition and timer: the view's, else the container's, in every layout.
    QCOMPARE(r.dismissGesture.kind, ContainerViewDismissGesture::Kind::tap);
    QCOMPARE(r.transition, ContainerTransition::scaled());
}

void TstContainerConfiguration::actionsRunViewFirst()
{
    QStringList calls;
    ContainerConfiguration c(ContainerViewDisplayType::stacking, ContainerViewQueueType::multiple);
    c.appearAction = [&] { calls << QStringLiteral("container appears"); };
    c.disappearAction = [&] { calls << QStringLiteral("container disappears"); };
    // Gets no disappear action, so the test also shows that a missing action is skipped while the
    // container's still runs.
    ContainerViewConfiguration v;
    v.appearAction = [&] { calls << QStringLiteral("view appears"); };
    // On appearing the view's action runs before the container's; the shared list records that
    // order.
    runAppearActions(v, c);
    runDisappearActions(v, c);
    QCOMPARE(calls,
        (QStringList {QStringLiteral("view appears"), QStringLiteral("container appears"),
            QStringLiteral("container disappears")}));
}

void TstContainerConfiguration::autoDismissRange_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("expected"); // -1: no timer
    QTest::newRow("ordinary") << 2.5 << 2.5;
    QTest::newRow("zero") << 0.0 << 0.0;
    // Clamped, so the view goes away at once instead of staying forever.
    QTest::newRow("negative counts as zero") << -3.0 << 0.0;
    // NaN compares false with every number, so a plain check for "too large" or "below zero" would
    // let it through.
    QTest::newRow("not a number") << std::nan("") << -1.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << -1.0;
    // 2^64 nanoseconds are about 1.845e10 seconds. 2e10 lies above that and gets no timer, while
    // 1.8e10 in the next row lies below and is kept unchanged.
    QTest::newRow("beyond 2^64 nanoseconds") << 2e10 << -1.0;
    QTest::newRow("just inside") << 1.8e10 << 1.8e10;
}

void TstContainerConfiguration::autoDismissRange()
{
    QFETCH(double, seconds);
    QFETCH(double, expected);
    // -1 can stand for a missing result because negative times come back as 0, never as
    // themselves.
    QCOMPARE(
        validAutoDismissSeconds(ContainerViewAutoDismiss::seconds(seconds)).value_or(-1), expected);
    QVERIFY(!validAutoDismissSeconds(ContainerViewAutoDismiss::disable()));
    QCOMPARE(ContainerViewAutoDismiss::seconds(2), ContainerViewAutoDismiss::seconds(2));
    // Equality looks at the kind as well, not just at the number of seconds.
    QVERIFY(!(ContainerViewAutoDismiss::seconds(2) == ContainerViewAutoDismiss::disable()));
}

// w and h are the distances of a drag: negative w points left and negative h points up.
void TstContainerConfiguration::swipeDirection_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dismisses");
    // The longer axis decides: 40 against 5 makes the drag vertical, and the minus sign makes it
    // upward.
    QTest::newRow("40 up, 5 aside ends swipe up")
        << 5.0 << -40.0 << QStringLiteral("swipeUp") << true;
    QTest::newRow("40 left is no swipe up") << -40.0 << 0.0 << QStringLiteral("swipeUp") << false;
    QTest::newRow("40 left is a swipe left") << -40.0 << 3.0 << QStringLiteral("swipeLeft") << true;
    // With 30 by 30 neither axis is longer; the drag is taken as vertical, so it ends swipeDown
    // here and not swipeRight in the next row.
    QTest::newRow("a tie counts as vertical")
        << 30.0 << 30.0 << QStringLiteral("swipeDown") << true;
    QTest::newRow("a tie is no swipe right")
        << 30.0 << 30.0 << QStringLiteral("swipeRight") << false;
    // The test passes 10 as the minimum distance, and 9 falls short of it even though the
    // direction fits.
    QTest::newRow("shorter than 10 never swipes")
        << 0.0 << -9.0 << QStringLiteral("swipeUp") << false;
}

void TstContainerConfiguration::swipeDirection()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QString, kind);
    QFETCH(bool, dismisses);
    QCOMPARE(SwipeGesture::dismisses(kind, w, h, 10), dismisses);
    // Each direction must survive the way to its raw text and back, since configurations name
    // gestures by text.
    for (auto d : {SwipeGesture::Direction::left, SwipeGesture::Direction::right,
             SwipeGesture::Direction::up, SwipeGesture::Direction::down})
        QCOMPARE(SwipeGesture::directionFromRaw(SwipeGesture::rawValue(d)), d);
    // Raw text is matched with regard to case, so a capitalised name is refused.
    QVERIFY(!SwipeGesture::directionFromRaw(u"Up"));
}

void TstContainerConfiguration::delayedActionRunsOnceUnlessCancelled()
{
    QObject context;
    int runs = 0;
    // The handle has to be kept, because letting it go cancels the action, as the dropped one
    // further down shows.
    auto handle = performAfterDelay(0.01, &context, [&] { ++runs; });
    QVERIFY(handle.isPending());
    QTRY_COMPARE(runs, 1);
    // Three times the delay: enough for a repeating timer to show itself.
    QTest::qWait(30);
    QCOMPARE(runs, 1);

    // Counts for three ways of stopping an action: an explicit cancel(), a handle that goes out of
    // scope, and a context object that is deleted. Any of them failing makes it non-zero.
    int cancelled = 0;
    auto pending = performAfterDelay(0.02, &context, [&] { ++cancelled; });
    pending.cancel();
    {
        auto dropped = performAfterDelay(0.02, &context, [&] { ++cancelled; });
    }
    auto *gone = new QObject;
    // This handle lives until the end of the test, so only the loss of its context can stop the
    // action.
    auto orphan = performAfterDelay(0.02, gone, [&] { ++cancelled; });
    delete gone;
    // Three times the 20 ms delay, so an action that was still alive would have run by now.
    QTest::qWait(60);
    QCOMPARE(cancelled, 0);
}

void TstContainerConfiguration::delayedActionOutOfRangeNeverRuns()
{
    QObject context;
    int runs = 0;
    // 1e11 is finite but longer than 2^64 nanoseconds. For all three values nothing is scheduled,
    // so the handle is not pending even right after the call.
    for (double s : {std::nan(""), std::numeric_limits<double>::infinity(), 1e11}) {
        auto handle = performAfterDelay(s, &context, [&] { ++runs; });
        QVERIFY(!handle.isPending());
    }
    auto negative = performAfterDelay(-0.5, &context, [&] { ++runs; });
    // Reaching exactly 1 also shows that none of the three refused actions has run by then.
    QTRY_COMPARE(runs, 1); // a negative wait counts as none
}

void TstContainerConfiguration::defaultEnvironmentOnlyWarns()
{
    // The fallback for code outside a container. Its name is the warning itself, so misuse becomes
    // readable wherever the name is shown.
    auto &environment = ContainerEnvironment::defaultEnvironment();
    QCOMPARE(environment.containerName(),
        QStringLiteral("`ContainerEnvironmentKey` Can only be used in container views"));
    QCOMPARE(environment.containerFrame(), QRectF());
    QCOMPARE(environment.containerViewDisplayType(), ContainerViewDisplayType::stacking);
    QCOMPARE(environment.containerViewQueueType(), ContainerViewQueueType::multiple);
    QSignalSpy requested(&environment, &ContainerEnvironment::dismissRequested);
    // There is no container to close here, so the request must not be passed on as a signal.
    environment.dismiss();
    QCOMPARE(requested.size(), 0);
}

void TstContainerConfiguration::variantConfiguration()
{
    // Mixes the accepted forms: plain names, bare numbers, and maps with one entry whose key names
    // the kind and whose value is its parameter, such as longPress with 1.5 seconds.
    const ContainerConfiguration c = containerConfigurationFromVariant({
        {QStringLiteral("displayType"), QStringLiteral("stacking")},
        {QStringLiteral("queueType"), QStringLiteral("oneByOneWaitFinish")},
        {QStringLiteral("maximumNumberOfViewsInMultiple"), 2},
        {QStringLiteral("insets"), 8},
        {QStringLiteral("displayOrder"), QStringLiteral("descending")},
        {QStringLiteral("backgroundStyle"),
            QVariantMap {{QStringLiteral("blur"), QStringLiteral("ultraThin")}}},
        {QStringLiteral("shadowStyle"), QVariantMap {{QStringLiteral("radius"), 6}}},
        {QStringLiteral("dismissGesture"), QVariantMap {{QStringLiteral("longPress"), 1.5}}},
        {QStringLiteral("transition"), QStringLiteral("move:top")},
        {QStringLiteral("autoDismiss"), 3},
        {QStringLiteral("animation"), QVariant::fromValue(nullptr)},
    });
    QCOMPARE(c.displayType, ContainerViewDisplayType::stacking);
    QCOMPARE(c.queueType, ContainerViewQueueType::oneByOneWaitFinish);
    QCOMPARE(c.maximumNumberOfViewsInMultiple, quint64(2));
    // A single number applies to all four sides.
    QCOMPARE(c.insets, QMarginsF(8, 8, 8, 8));
    QCOMPARE(c.displayOrder, ContainerDisplayOrder::descending);
    QCOMPARE(c.backgroundStyle->kind, ContainerBackgroundStyle::Kind::blur);
    QCOMPARE(c.backgroundStyle->material, OverlayContainerBlurMaterial::ultraThin);
    QCOMPARE(c.shadowStyle->radiusValue, 6.0);
    QCOMPARE(c.dismissGesture->kind, ContainerViewDismissGesture::Kind::longPress);
    QCOMPARE(c.dismissGesture->minimumDuration, 1.5);
    // In "move:top" the part after the colon names the edge.
    QCOMPARE(c.transition, ContainerTransition::move(Qt::TopEdge));
    QCOMPARE(c.autoDismiss, ContainerViewAutoDismiss::seconds(3));
    // A null in the map asks for no animation. The view map below has no such entry and therefore
    // gets the platform default, so null and absent must not be treated alike.
    QVERIFY(!c.animation);
    // Values of the wrong kind leave the setting absent; a missing animation is the default.
    const ContainerViewConfiguration v = viewConfigurationFromVariant(
        {{QStringLiteral("dismissGesture"), QStringLiteral("sideways")},
            {QStringLiteral("shadowStyle"), 5}});
    // Neither value is an error: an unknown gesture name or a bare number for a shadow leaves the
    // optional empty, and the merge then falls back as if nothing had been given.
    QVERIFY(!v.dismissGesture);
    QVERIFY(!v.shadowStyle);
    QCOMPARE(v.animation, Animation::platformDefault());
}

// Views compare capitalised kinds; each kind keeps its raw text in the configuration's table.
void TstContainerConfiguration::typedGestures_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<HudValue::GestureKind>("kind");
    // Tells whether a drag can end the gesture at all; only the four swipe kinds say true.
    QTest::addColumn<bool>("swipe");
    QTest::newRow("tap") << QStringLiteral("tap") << HudValue::GestureKind::Tap << false;
    QTest::newRow("double tap") << QStringLiteral("doubleTap") << HudValue::GestureKind::DoubleTap
                                << false;
    QTest::newRow("swipe left") << QStringLiteral("swipeLeft") << HudValue::GestureKind::SwipeLeft
                                << true;
    QTest::newRow("swipe right") << QStringLiteral("swipeRight")
                                 << HudValue::GestureKind::SwipeRight << true;
    QTest::newRow("swipe up") << QStringLiteral("swipeUp") << HudValue::GestureKind::SwipeUp
                              << true;
    QTest::newRow("swipe down") << QStringLiteral("swipeDown") << HudValue::GestureKind::SwipeDown
                                << true;
    QTest::newRow("disable") << QStringLiteral("disable") << HudValue::GestureKind::NoGesture
                             << false;
}

// Follows a raw name into the configuration and on to the typed gesture. The loop tries a drag of
// 40 in each of the four directions: a swipe kind must accept its own one only, while for tap,
// double tap and disable the expected value is false each time.
void TstContainerConfiguration::typedGestures()
{
    QFETCH(QString, raw);
    QFETCH(HudValue::GestureKind, kind);
    QFETCH(bool, swipe);
    const auto gesture = dismissGestureFromVariant(raw);
    // An unknown name gives an empty optional, so this has to hold before the dereference below.
    QVERIFY(gesture);
    const HudGesture typed = HudGesture::from(*gesture);
    QCOMPARE(typed.kind, kind);
    QCOMPARE(rawValue(gesture->kind), raw);
    QCOMPARE(typed.isSwipe(), swipe);
    // A swipe ends only by a drag its own way, as SwipeGesture decides for the raw kind.
    for (auto [w, h] : {std::pair {-40.0, 0.0}, std::pair {40.0, 0.0}, std::pair {0.0, -40.0},
             std::pair {0.0, 40.0}})
        QCOMPARE(typed.dismissedBy(w, h, 10), swipe && SwipeGesture::dismisses(raw, w, h, 10));
    // A long press carries a duration and so comes as a map instead of a plain name, which is why
    // it is checked apart from the rows.
    const auto longPress
        = dismissGestureFromVariant(QVariantMap {{QStringLiteral("longPress"), 1.5}});
    QCOMPARE(HudGesture::from(*longPress).kind, HudValue::GestureKind::LongPress);
    QCOMPARE(HudGesture::from(*longPress).minimumDuration, 1.5);
}

void TstContainerConfiguration::typedLayout_data()
{
    QTest::addColumn<QVariantMap>("configuration");
    QTest::addColumn<HudValue::DisplayType>("displayType");
    // True when the views sit at the top of a column or at the left of a row; false for a column
    // at the bottom and for a stack.
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<HudValue::BackgroundKind>("background");
    QTest::addColumn<HudValue::BackgroundTransition>("backgroundTransition");
    // No alignment is given, so the column falls back to the bottom and is not reversed. A missing
    // background style becomes NoBackground.
    QTest::newRow("column at the bottom, no background")
        << QVariantMap {{QStringLiteral("displayType"), QStringLiteral("vertical")}}
        << HudValue::DisplayType::Vertical << false << HudValue::BackgroundKind::NoBackground
        << HudValue::BackgroundTransition::Opacity;
    // A background style of "disable" is a choice of its own and stays distinct from the
    // NoBackground of the row above, where no style was given.
    QTest::newRow("column at the top grows downwards")
        << QVariantMap {{QStringLiteral("displayType"), QStringLiteral("vertical")},
               {QStringLiteral("alignment"), int(Qt::AlignTop)},
               {QStringLiteral("backgroundStyle"), QStringLiteral("disable")}}
        << HudValue::DisplayType::Vertical << true << HudValue::BackgroundKind::DisabledBackground
        << HudValue::BackgroundTransition::Opacity;
    // The row names no alignment either, but the default for this layout is the left edge, which
    // already counts as reversed.
    QTest::newRow("row on the left, thin material without fading")
        << QVariantMap {{QStringLiteral("displayType"), QStringLiteral("horizontal")},
               {QStringLiteral("backgroundStyle"),
                   QVariantMap {{QStringLiteral("blur"), QStringLiteral("thin")}}},
               {QStringLiteral("backgroundTransitionStyle"), QStringLiteral("identity")}}
        << HudValue::DisplayType::Horizontal << true << HudValue::BackgroundKind::BlurBackground
        << HudValue::BackgroundTransition::Identity;
    // The colour is in Qt's #AARRGGBB form: black with alpha 0x40, which is 64 of 255 or about a
    // quarter.
    QTest::newRow("stack with a colour")
        << QVariantMap {{QStringLiteral("displayType"), QStringLiteral("stacking")},
               {QStringLiteral("backgroundStyle"),
                   QVariantMap {{QStringLiteral("color"), QStringLiteral("#40000000")}}}}
        << HudValue::DisplayType::Stacking << false << HudValue::BackgroundKind::ColorBackground
        << HudValue::BackgroundTransition::Opacity;
}

void TstContainerConfiguration::typedLayout()
{
    QFETCH(QVariantMap, configuration);
    QFETCH(HudValue::DisplayType, displayType);
    QFETCH(bool, reversed);
    QFETCH(HudValue::BackgroundKind, background);
    QFETCH(HudValue::BackgroundTransition, backgroundTransition);
    const ContainerConfiguration c = containerConfigurationFromVariant(configuration);
    // Built from the parsed configuration and not from the map, so each row checks both
    // conversions in a chain.
    const HudLayout layout = HudLayout::from(c);
    QCOMPARE(layout.displayType, displayType);
    QCOMPARE(
        layout.displayTypeName(), configuration.value(QStringLiteral("displayType")).toString());
    // The name given to QML must lead back to the same display type.
    QCOMPARE(containerViewDisplayTypeFromRaw(layout.displayTypeName()), c.displayType);
    QCOMPARE(layout.reversed, reversed);
    // The layout carries the alignment after defaults are applied, so QML need not know what a
    // missing one means for each display type.
    QCOMPARE(layout.alignment, int(resolvedContainerAlignment(c)));
    QCOMPARE(layout.backgroundStyle.kind, background);
    QCOMPARE(layout.backgroundTransition, backgroundTransition);
    QCOMPARE(layout.spacing, 10.0);
    QVERIFY(!containerViewDisplayTypeFromRaw(u"Stacking"));
}

void TstContainerConfiguration::layoutPlacement_data()
{
    QTest::addColumn<int>("alignment");
    // Both placements are fractions of the free room: 0 at the left or top, 0.5 in the middle, 1
    // at the right or bottom.
    QTest::addColumn<double>("across");
    QTest::addColumn<double>("down");
    // Without any flag both directions fall back to 0, the same as left and top.
    QTest::newRow("no alignment: top leading corner") << 0 << 0.0 << 0.0;
    QTest::newRow("top, centred across") << int(Qt::AlignTop | Qt::AlignHCenter) << 0.5 << 0.0;
    QTest::newRow("bottom trailing corner") << int(Qt::AlignBottom | Qt::AlignRight) << 1.0 << 1.0;
    QTest::newRow("centred both ways") << int(Qt::AlignCenter) << 0.5 << 0.5;
    QTest::newRow("left, centred down") << int(Qt::AlignLeft | Qt::AlignVCenter) << 0.0 << 0.5;
}

void TstContainerConfiguration::layoutPlacement()
{
    QFETCH(int, alignment);
    QFETCH(double, across);
    QFETCH(double, down);
    // Only the alignment is set, so the placements are shown to depend on nothing else that a row
    // would have to supply.
    HudLayout layout;
    layout.alignment = alignment;
    QCOMPARE(layout.horizontalPlacement(), across);
    QCOMPARE(layout.verticalPlacement(), down);
    // QML reads them by name.
    QCOMPARE(HudLayout::staticMetaObject
                 .property(HudLayout::staticMetaObject.indexOfProperty("horizontalPlacement"))
                 .readOnGadget(&layout)
                 .toDouble(),
        across);
}

void TstContainerConfiguration::typedDecorations()
{
    const HudShadow none = HudShadow::from(ContainerViewShadowStyle::disable());
    QCOMPARE(none.kind, HudValue::ShadowKind::NoShadow);
    // Radius and offsets are all different numbers, so arguments in the wrong order would be
    // noticed: 4 must arrive as the radius and 2 as y.
    const HudShadow shadow = HudShadow::from(ContainerViewShadowStyle::custom(Qt::red, 4, 1, 2));
    QCOMPARE(shadow.kind, HudValue::ShadowKind::CustomShadow);
    QCOMPARE(shadow.color, QColor(Qt::red));
    QCOMPARE(shadow.radius, 4.0);
    QCOMPARE(shadow.y, 2.0);
    QCOMPARE(HudShadow::from(ContainerViewShadowStyle::radius(3)).kind,
        HudValue::ShadowKind::RadiusShadow);

    const HudTransition still = HudTransition::from(ContainerTransition::identity());
    // Identity means that no part of the transition is active: no fade, no scaling and no edge to
    // move from.
    QVERIFY(!still.opacity && !still.scale);
    QCOMPARE(still.move, HudValue::MoveEdge::NoMove);
    // Combining keeps both parts: the fade turns opacity on, the move sets the edge, and scale
    // stays off because neither asked for it.
    const HudTransition moving = HudTransition::from(
        ContainerTransition::fade().combined(ContainerTransition::move(Qt::LeftEdge)));
    QVERIFY(moving.opacity && !moving.scale);
    // Left and right edges become leading and trailing in the typed value, while top and bottom
    // keep their names.
    QCOMPARE(moving.move, HudValue::MoveEdge::FromLeading);
    QCOMPARE(HudTransition::from(ContainerTransition::move(Qt::RightEdge)).move,
        HudValue::MoveEdge::FromTrailing);
    QCOMPARE(HudTransition::from(ContainerTransition::move(Qt::TopEdge)).move,
        HudValue::MoveEdge::FromTop);
    QCOMPARE(HudTransition::from(ContainerTransition::move(Qt::BottomEdge)).move,
        HudValue::MoveEdge::FromBottom);

    // A blur needs its material as well as its kind, so both have to come through the conversion.
    const HudBackground material = HudBackground::from(
        ContainerBackgroundStyle::blur(OverlayContainerBlurMaterial::ultraThick));
    QCOMPARE(material.kind, HudValue::BackgroundKind::BlurBackground);
    QCOMPARE(material.material, HudValue::Material::UltraThick);
    // An absent style is valid input and gives a kind of its own, so callers can pass the
    // configuration's optional straight in.
    QCOMPARE(HudBackground::from(std::nullopt).kind, HudValue::BackgroundKind::NoBackground);
}

QTEST_GUILESS_MAIN(TstContainerConfiguration)
#include "tst_container_configuration.moc"
