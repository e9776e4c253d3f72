#pragma once

#include "hud/container_configuration.h"

#include <QVariantMap>

namespace quillora {

// QML hands views and configurations over as plain values:
//   view: a URL (text or url) or a Component
//   configuration: { alignment: Qt.AlignTop, tapToDismiss: true,
//     backgroundStyle: "disable" | { color: "#80000000" } | { blur: "thin" } | { view: url,
//     properties: {} }, backgroundTransitionStyle: "identity" | "opacity", shadowStyle: "disable" |
//     { radius: 4 } | { color: "black", radius: 4, x: 0, y: 2 }, dismissGesture: "tap" |
//     "doubleTap" | "swipeUp" | … | "disable" | { longPress: 1.0 } | { custom: component },
//     transition: "identity" | "opacity" | "scale" | "move:top" | { opacity: true, scale: false,
//     move: "top" }, autoDismiss: 2.5 | "disable", animation: null (none) | { curve: "easeInOut",
//     duration: 0.3 } (missing: the default animation), appearAction: function () {},
//     disappearAction: function () {} }
// Unknown keys and values of the wrong kind are ignored (the setting stays absent).
[[nodiscard]] ContainerView containerViewFromVariant(const QVariant &view);
[[nodiscard]] ContainerViewConfiguration viewConfigurationFromVariant(const QVariantMap &map);
// Container-level keys as well: displayType ("horizontal" | "vertical" | "stacking"),
// queueType ("oneByOne" | "oneByOneWaitFinish" | "multiple"), delayForShowingNext,
// maximumNumberOfViewsInMultiple, spacing, insets ({top, left, bottom, right} or a number),
// clipped, displayOrder ("ascending" | "descending").
[[nodiscard]] ContainerConfiguration containerConfigurationFromVariant(const QVariantMap &map);

[[nodiscard]] std::optional<ContainerTransition> transitionFromVariant(const QVariant &value);
[[nodiscard]] std::optional<ContainerViewDismissGesture> dismissGestureFromVariant(
    const QVariant &value);
[[nodiscard]] std::optional<ContainerBackgroundStyle> backgroundStyleFromVariant(
    const QVariant &value);
[[nodiscard]] std::optional<ContainerViewShadowStyle> shadowStyleFromVariant(const QVariant &value);

[[nodiscard]] QString rawValue(ContainerViewDismissGesture::Kind kind);
[[nodiscard]] QString rawValue(OverlayContainerBlurMaterial material);

} // namespace quillora
