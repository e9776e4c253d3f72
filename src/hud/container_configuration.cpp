/*
 * Works out which settings a shown view gets, and converts two of the enums to and from text.
 * Where a setting is optional, the first value present wins: the view's, then the container's,
 * then a built-in fallback. The display type decides how far that goes, since outside stacking the
 * alignment, tap, background and shadow come from the container alone. The functions keep no
 * state, so they can be called in any order.
 */
#include "hud/container_configuration.h"

#include <cmath>

namespace quillora {

QString rawValue(ContainerDisplayOrder order)
{
    return order == ContainerDisplayOrder::ascending ? QStringLiteral("ascending")
                                                     : QStringLiteral("descending");
}

std::optional<ContainerDisplayOrder> containerDisplayOrderFromRaw(QStringView raw)
{
    // Compares against rawValue() so that the spelling of each name lives in one place.
    for (auto order : allContainerDisplayOrders) {
        if (raw == rawValue(order))
            return order;
    }
    return std::nullopt;
}

QString rawValue(ContainerViewDisplayType type)
{
    switch (type) {
    case ContainerViewDisplayType::horizontal:
        return QStringLiteral("horizontal");
    case ContainerViewDisplayType::vertical:
        return QStringLiteral("vertical");
    case ContainerViewDisplayType::stacking:
        // Leaves the switch so that the final return also covers a value outside the enum.
        break;
    }
    return QStringLiteral("stacking");
}

std::optional<ContainerViewDisplayType> containerViewDisplayTypeFromRaw(QStringView raw)
{
    for (auto type : {ContainerViewDisplayType::horizontal, ContainerViewDisplayType::vertical,
             ContainerViewDisplayType::stacking}) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

// T is deduced from all three arguments, so their types must agree exactly. That is why a bare
// Qt::AlignCenter, an enum value, has to be wrapped in Qt::Alignment by the caller.
template<typename T>
static T firstOf(const std::optional<T> &a, const std::optional<T> &b, T fallback)
{
    if (a)
        return *a;
    if (b)
        return *b;
    return fallback;
}

Qt::Alignment resolvedContainerAlignment(const ContainerConfiguration &container)
{
    switch (container.displayType) {
    case ContainerViewDisplayType::horizontal:
        return container.alignment.value_or(Qt::AlignLeft | Qt::AlignVCenter);
    case ContainerViewDisplayType::vertical:
        return container.alignment.value_or(Qt::AlignHCenter | Qt::AlignBottom);
    case ContainerViewDisplayType::stacking:
        return container.alignment.value_or(Qt::AlignCenter);
    }
    return Qt::AlignCenter;
}

ResolvedViewSettings resolveViewSettings(
    const ContainerConfiguration &container, const ContainerViewConfiguration &view)
{
    ResolvedViewSettings r;
    const bool stacking = container.displayType == ContainerViewDisplayType::stacking;
    if (stacking) {
        r.alignment = firstOf(view.alignment, container.alignment, Qt::Alignment(Qt::AlignCenter));
        r.tapToDismiss = firstOf(view.tapToDismiss, container.tapToDismiss, false);
        r.backgroundStyle = firstOf(
            view.backgroundStyle, container.backgroundStyle, ContainerBackgroundStyle::disable());
        // This field is not an optional, so "not given" cannot be told apart and the container's
        // value plays no part here: a view left at the default gets opacity even if the container
        // says identity.
        r.backgroundTransitionStyle = view.backgroundTransitionStyle;
        r.shadowStyle
            = firstOf(view.shadowStyle, container.shadowStyle, ContainerViewShadowStyle::disable());
    } else {
        // Rows and columns have one background and one shadow for all views: the container's.
        r.alignment = resolvedContainerAlignment(container);
        r.tapToDismiss = container.tapToDismiss.value_or(false);
        r.backgroundStyle = container.backgroundStyle.value_or(ContainerBackgroundStyle::disable());
        r.backgroundTransitionStyle = container.backgroundTransitionStyle;
        r.shadowStyle = container.shadowStyle.value_or(ContainerViewShadowStyle::disable());
    }
    r.dismissGesture = firstOf(
        view.dismissGesture, container.dismissGesture, ContainerViewDismissGesture::disable());
    r.transition = firstOf(view.transition, container.transition, ContainerTransition::identity());
    r.autoDismiss
        = firstOf(view.autoDismiss, container.autoDismiss, ContainerViewAutoDismiss::disable());
    // A view configuration starts with an animation set, so the container's counts only once the
    // view's has been reset to no value.
    r.animation = firstOf(view.animation, container.animation, Animation::zero());
    return r;
}

Animation effectiveAnimation(const ContainerViewConfiguration &view,
    const std::optional<Animation> &containerAnimation, bool animated)
{
    if (!animated)
        return Animation::zero();
    return firstOf(view.animation, containerAnimation, Animation::zero());
}

void runAppearActions(
    const ContainerViewConfiguration &view, const ContainerConfiguration &container)
{
    // Calling an empty std::function throws, so each action is tested first.
    if (view.appearAction)
        view.appearAction();
    if (container.appearAction)
        container.appearAction();
}

void runDisappearActions(
    const ContainerViewConfiguration &view, const ContainerConfiguration &container)
{
    if (view.disappearAction)
        view.disappearAction();
    if (container.disappearAction)
        container.disappearAction();
}

std::optional<double> validAutoDismissSeconds(const ContainerViewAutoDismiss &autoDismiss)
{
    if (autoDismiss.disabled)
        return std::nullopt;
    const double s = autoDismiss.secondsValue;
    // 2^64 nanoseconds are about 1.8e10 seconds: 2e10 gives 2e19 and so no timer, while -2 passes
    // here and becomes 0 below. NaN needs the isfinite test, since the comparison alone would let
    // it through.
    if (!std::isfinite(s) || s * 1e9 >= 18446744073709551616.0)
        return std::nullopt;
    return s < 0 ? 0.0 : s;
}

} // namespace quillora
