#pragma once

#include "hud/container_view.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <array>
#include <functional>
#include <limits>
#include <optional>

namespace quillora {

// How the views shown at once are laid out.
enum class ContainerViewDisplayType { horizontal, vertical, stacking };

[[nodiscard]] QString rawValue(ContainerViewDisplayType type);
// Exactly "horizontal", "vertical" or "stacking"; anything else gives no value.
[[nodiscard]] std::optional<ContainerViewDisplayType> containerViewDisplayTypeFromRaw(
    QStringView raw);

// Queue policy of a container (see ContainerQueueHandler).
enum class ContainerViewQueueType { oneByOne, oneByOneWaitFinish, multiple };

// Which shown view is drawn on top: ascending puts later views above earlier ones.
enum class ContainerDisplayOrder { ascending, descending };

[[nodiscard]] QString rawValue(ContainerDisplayOrder order);
// Exactly "ascending" or "descending", case-sensitive; anything else gives no value.
[[nodiscard]] std::optional<ContainerDisplayOrder> containerDisplayOrderFromRaw(QStringView raw);
inline constexpr std::array allContainerDisplayOrders {
    ContainerDisplayOrder::ascending, ContainerDisplayOrder::descending};

// Desktop windows have no safe areas; the value is kept so configurations read the same
// everywhere, and the container ignores it.
struct ContainerIgnoresSafeArea
{
    enum class Kind { custom, disable, all };
    Kind kind = Kind::disable;
    int regions = 0;
    Qt::Edges edges;

    static ContainerIgnoresSafeArea custom(int regions, Qt::Edges edges)
    {
        return {Kind::custom, regions, edges};
    }
    static ContainerIgnoresSafeArea disable() { return {}; }
    static ContainerIgnoresSafeArea all() { return {Kind::all, 0, {}}; }
    friend bool operator==(const ContainerIgnoresSafeArea &, const ContainerIgnoresSafeArea &)
        = default;
};

// A timer after which a shown view dismisses itself.
struct ContainerViewAutoDismiss
{
    static ContainerViewAutoDismiss disable() { return {}; }
    static ContainerViewAutoDismiss seconds(double s) { return {false, s}; }

    bool disabled = true;
    double secondsValue = 0;

    friend bool operator==(const ContainerViewAutoDismiss &a, const ContainerViewAutoDismiss &b)
    {
        return a.disabled == b.disabled && (a.disabled || a.secondsValue == b.secondsValue);
    }
};

enum class OverlayContainerBlurMaterial { regular, thick, thin, ultraThin, ultraThick };

enum class ContainerBackgroundTransitionStyle { identity, opacity };

// What is drawn behind the view(s).
struct ContainerBackgroundStyle
{
    enum class Kind { color, blur, view, disable };
    Kind kind = Kind::disable;
    QColor colorValue;
    OverlayContainerBlurMaterial material = OverlayContainerBlurMaterial::regular;
    ContainerView viewValue;

    static ContainerBackgroundStyle color(const QColor &c) { return {Kind::color, c, {}, {}}; }
    static ContainerBackgroundStyle blur(OverlayContainerBlurMaterial m)
    {
        return {Kind::blur, {}, m, {}};
    }
    static ContainerBackgroundStyle view(ContainerView v)
    {
        return {Kind::view, {}, {}, std::move(v)};
    }
    static ContainerBackgroundStyle disable() { return {}; }
};

// The gesture on a view that dismisses it.
struct ContainerViewDismissGesture
{
    enum class Kind {
        longPress,
        customGesture,
        tap,
        doubleTap,
        swipeLeft,
        swipeRight,
        swipeUp,
        swipeDown,
        disable
    };
    Kind kind = Kind::disable;
    double minimumDuration = 0; // longPress only
    ContainerView gesture; // customGesture: a QML object with an ended() signal

    static ContainerViewDismissGesture longPress(double seconds)
    {
        return {Kind::longPress, seconds, {}};
    }
    static ContainerViewDismissGesture customGesture(ContainerView g)
    {
        return {Kind::customGesture, 0, std::move(g)};
    }
    static ContainerViewDismissGesture of(Kind k) { return {k, 0, {}}; }
    static ContainerViewDismissGesture disable() { return {}; }
};

struct ContainerViewShadowStyle
{
    enum class Kind { radius, custom, disable };
    Kind kind = Kind::disable;
    QColor color;
    double radiusValue = 0;
    double x = 0;
    double y = 0;

    // Black at opacity 0.33, no offset.
    static ContainerViewShadowStyle radius(double r)
    {
        return {Kind::radius, QColor(0, 0, 0, 84), r, 0, 0};
    }
    static ContainerViewShadowStyle custom(const QColor &c, double r, double x, double y)
    {
        return {Kind::custom, c, r, x, y};
    }
    static ContainerViewShadowStyle disable() { return {}; }
};

// An animation of entry and exit, as curve and duration.
struct Animation
{
    enum class Curve { easeInOut, easeIn, easeOut, linear };
    Curve curve = Curve::easeInOut;
    double duration = 0.35;

    // What a view uses when its configuration says nothing else.
    static Animation platformDefault() { return {Curve::easeInOut, 0.35}; }
    // Changes made with it have no visible transition.
    static Animation zero() { return {Curve::easeIn, 0}; }
    friend bool operator==(const Animation &, const Animation &) = default;
};

// Insertion and removal transition of a shown view; parts combine.
struct ContainerTransition
{
    bool opacity = false;
    bool scale = false;
    std::optional<Qt::Edge> moveEdge;

    static ContainerTransition identity() { return {}; }
    static ContainerTransition fade() { return {true, false, {}}; }
    static ContainerTransition scaled() { return {false, true, {}}; }
    static ContainerTransition move(Qt::Edge edge) { return {false, false, edge}; }
    [[nodiscard]] ContainerTransition combined(const ContainerTransition &other) const
    {
        return {
            opacity || other.opacity, scale || other.scale, moveEdge ? moveEdge : other.moveEdge};
    }
    friend bool operator==(const ContainerTransition &, const ContainerTransition &) = default;
};

// Per-view settings; a container configuration carries the same ones as fallbacks.
// Absent means "not given": the container's value, then the built-in fallback, applies.
struct ContainerViewConfiguration
{
    std::optional<Qt::Alignment> alignment;
    std::optional<bool> tapToDismiss;
    std::optional<ContainerBackgroundStyle> backgroundStyle;
    ContainerBackgroundTransitionStyle backgroundTransitionStyle
        = ContainerBackgroundTransitionStyle::opacity;
    std::optional<ContainerViewShadowStyle> shadowStyle;
    std::optional<ContainerViewDismissGesture> dismissGesture;
    std::optional<ContainerTransition> transition;
    std::optional<ContainerViewAutoDismiss> autoDismiss;
    std::function<void()> disappearAction;
    std::function<void()> appearAction;
    // Present by default: a view that says nothing still animates with the default animation.
    std::optional<Animation> animation = Animation::platformDefault();
};

// The settings of one container: layout, queue, composition, and fallbacks for every
// per-view setting. Display and queue type have no default and must be given.
struct ContainerConfiguration : ContainerViewConfiguration
{
    ContainerConfiguration(ContainerViewDisplayType display, ContainerViewQueueType queue)
        : displayType(display)
        , queueType(queue)
    {
    }

    ContainerViewDisplayType displayType;
    ContainerViewQueueType queueType;
    double delayForShowingNext = 0.5;
    quint64 maximumNumberOfViewsInMultiple = std::numeric_limits<quint64>::max();

    double spacing = 10;
    QMarginsF insets;
    bool clipped = false;
    ContainerIgnoresSafeArea ignoresSafeArea;
    ContainerDisplayOrder displayOrder = ContainerDisplayOrder::ascending;
};

// The per-view settings that apply to one shown view, after combining the view's own
// configuration with its container's by the container's display type.
struct ResolvedViewSettings
{
    Qt::Alignment alignment;
    bool tapToDismiss = false;
    ContainerBackgroundStyle backgroundStyle;
    ContainerBackgroundTransitionStyle backgroundTransitionStyle
        = ContainerBackgroundTransitionStyle::opacity;
    ContainerViewShadowStyle shadowStyle;
    ContainerViewDismissGesture dismissGesture;
    ContainerTransition transition;
    ContainerViewAutoDismiss autoDismiss;
    Animation animation;
};

[[nodiscard]] ResolvedViewSettings resolveViewSettings(
    const ContainerConfiguration &container, const ContainerViewConfiguration &view);

// Where a row or column sits (horizontal/vertical containers).
[[nodiscard]] Qt::Alignment resolvedContainerAlignment(const ContainerConfiguration &container);

// The animation with which a view enters or leaves: zero when not animated, else the view's,
// else the container's, else zero.
[[nodiscard]] Animation effectiveAnimation(const ContainerViewConfiguration &view,
    const std::optional<Animation> &containerAnimation, bool animated);

// The appear (or disappear) actions of a view: the view's first, then the container's.
void runAppearActions(
    const ContainerViewConfiguration &view, const ContainerConfiguration &container);
void runDisappearActions(
    const ContainerViewConfiguration &view, const ContainerConfiguration &container);

// A self-dismiss time the container can honour: at least 0 and below 2^64 nanoseconds.
// Negative times count as 0; a time that is not finite or too large means no timer.
[[nodiscard]] std::optional<double> validAutoDismissSeconds(
    const ContainerViewAutoDismiss &autoDismiss);

} // namespace quillora
