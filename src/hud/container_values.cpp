/*
 * Converts a container's configuration types into the plain value types that QML views read. Each
 * `from` function starts from a default-constructed value or fills one in field order, so whatever
 * the configuration leaves out keeps its default. HudLayout::from resolves the alignment first,
 * since the stacking direction depends on it, and nests the converted background. Enum kinds cross
 * over by number in both directions, which ties the two sets of enums to the same order.
 */
#include "hud/container_values.h"

#include "hud/container_configuration_variant.h"
#include "hud/container_environment.h"

namespace quillora {

namespace {

// The QML kinds follow the configuration's enums in order, so a kind converts by its position.
template<class To, class From> To sameOrder(From value)
{
    // The cast checks nothing at run time; only the assertions below guard the order.
    return To(int(value));
}

// Each assertion pins one late enumerator, so inserting a kind before it on one side stops the
// build. Swapping two earlier kinds on one side would still compile.
static_assert(int(ContainerViewDisplayType::stacking) == int(HudValue::DisplayType::Stacking));
// NoBackground follows this one and has no counterpart, as it stands for an absent style.
static_assert(int(ContainerBackgroundStyle::Kind::disable)
    == int(HudValue::BackgroundKind::DisabledBackground));
static_assert(int(OverlayContainerBlurMaterial::ultraThick) == int(HudValue::Material::UltraThick));
static_assert(int(ContainerBackgroundTransitionStyle::opacity)
    == int(HudValue::BackgroundTransition::Opacity));
static_assert(int(ContainerViewShadowStyle::Kind::disable) == int(HudValue::ShadowKind::NoShadow));
static_assert(
    int(ContainerViewDismissGesture::Kind::disable) == int(HudValue::GestureKind::NoGesture));

} // namespace

HudValue::DisplayType hudValue(ContainerViewDisplayType type)
{
    return sameOrder<HudValue::DisplayType>(type);
}

HudValue::BackgroundTransition hudValue(ContainerBackgroundTransitionStyle style)
{
    return sameOrder<HudValue::BackgroundTransition>(style);
}

HudValue::GestureKind hudValue(ContainerViewDismissGesture::Kind kind)
{
    return sameOrder<HudValue::GestureKind>(kind);
}

HudBackground HudBackground::from(const std::optional<ContainerBackgroundStyle> &style)
{
    HudBackground out;
    if (!style)
        return out;
    out.kind = sameOrder<HudValue::BackgroundKind>(style->kind);
    out.color = style->colorValue;
    out.material = sameOrder<HudValue::Material>(style->material);
    out.source = style->viewValue.source;
    // Held through a QPointer: this value does not keep the component alive and reads null once it
    // is deleted.
    out.component = style->viewValue.component;
    out.properties = style->viewValue.properties;
    return out;
}

HudShadow HudShadow::from(const ContainerViewShadowStyle &shadow)
{
    // Filled by position, so the order must match HudShadow's fields; swapped doubles would still
    // compile.
    return {sameOrder<HudValue::ShadowKind>(shadow.kind), shadow.color, shadow.radiusValue,
        shadow.x, shadow.y};
}

bool HudGesture::isSwipe() const
{
    return kind == HudValue::GestureKind::SwipeLeft || kind == HudValue::GestureKind::SwipeRight
        || kind == HudValue::GestureKind::SwipeUp || kind == HudValue::GestureKind::SwipeDown;
}

bool HudGesture::dismissedBy(double width, double height, double minimumDistance) const
{
    // isSwipe() comes first, so other kinds return false without reaching the swipe test, which
    // takes the kind's raw text.
    return isSwipe()
        && SwipeGesture::dismisses(rawValue(sameOrder<ContainerViewDismissGesture::Kind>(kind)),
            width, height, minimumDistance);
}

HudGesture HudGesture::from(const ContainerViewDismissGesture &gesture)
{
    HudGesture out;
    out.kind = hudValue(gesture.kind);
    out.minimumDuration = gesture.minimumDuration;
    out.source = gesture.gesture.source;
    out.component = gesture.gesture.component;
    out.properties = gesture.gesture.properties;
    return out;
}

HudTransition HudTransition::from(const ContainerTransition &transition)
{
    HudTransition out;
    out.opacity = transition.opacity;
    out.scale = transition.scale;
    // Without an edge, move stays NoMove.
    if (transition.moveEdge) {
        switch (*transition.moveEdge) {
        case Qt::TopEdge:
            out.move = HudValue::MoveEdge::FromTop;
            break;
        case Qt::BottomEdge:
            out.move = HudValue::MoveEdge::FromBottom;
            break;
        case Qt::LeftEdge:
            out.move = HudValue::MoveEdge::FromLeading;
            break;
        case Qt::RightEdge:
            out.move = HudValue::MoveEdge::FromTrailing;
            break;
        }
    }
    return out;
}

QString HudLayout::displayTypeName() const
{
    return rawValue(sameOrder<ContainerViewDisplayType>(displayType));
}

HudLayout HudLayout::from(const ContainerConfiguration &c)
{
    HudLayout out;
    const Qt::Alignment alignment = resolvedContainerAlignment(c);
    // Stacking matches neither branch and stays unreversed. A vertical container aligned to the
    // top is reversed, one aligned to the bottom is not.
    if (c.displayType == ContainerViewDisplayType::horizontal)
        out.reversed = alignment.testFlag(Qt::AlignLeft);
    else if (c.displayType == ContainerViewDisplayType::vertical)
        out.reversed = alignment.testFlag(Qt::AlignTop);
    out.displayType = hudValue(c.displayType);
    // The placements are derived from these flags: AlignTop with AlignHCenter gives 0.5 across and
    // 0 down.
    out.alignment = int(alignment);
    out.spacing = c.spacing;
    out.insetTop = c.insets.top();
    out.insetLeft = c.insets.left();
    out.insetBottom = c.insets.bottom();
    out.insetRight = c.insets.right();
    out.clipped = c.clipped;
    // An unset value counts as off.
    out.tapToDismiss = c.tapToDismiss.value_or(false);
    out.backgroundStyle = HudBackground::from(c.backgroundStyle);
    out.backgroundTransition = hudValue(c.backgroundTransitionStyle);
    out.descending = c.displayOrder == ContainerDisplayOrder::descending;
    return out;
}

} // namespace quillora
