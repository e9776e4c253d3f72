/*
 * Turns loosely typed values from QML (strings, numbers, maps, JavaScript objects and functions)
 * into typed container and view configurations. Both entry points start from a default
 * configuration and share readViewKeys(), which hands the structured settings to one parser each;
 * the container's then reads its own layout and queue keys on top. A parser that does not
 * recognise its input returns no value instead of failing, so the setting counts as not given and
 * the usual fallbacks apply when it is resolved.
 */
#include "hud/container_configuration_variant.h"

#include <QJSValue>
#include <array>
#include <cmath>

namespace quillora {

namespace {

// The order must match ContainerViewDismissGesture::Kind, because rawValue() indexes this array by
// the enum and the parser casts an index back: "tap" is at 2, and so is Kind::tap.
constexpr std::array gestureNames {"longPress", "customGesture", "tap", "doubleTap", "swipeLeft",
    "swipeRight", "swipeUp", "swipeDown", "disable"};
// Tied to the order of OverlayContainerBlurMaterial in the same way.
constexpr std::array materialNames {"regular", "thick", "thin", "ultraThin", "ultraThick"};

// The match is exact and case-sensitive; -1 means the name is unknown.
template<size_t N> int indexOf(const std::array<const char *, N> &names, const QString &text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return int(i);
    }
    return -1;
}

// A JavaScript object arrives wrapped in a QJSValue and has to be unwrapped before it can become a
// map. A value that is no map gives an empty one.
QVariantMap asMap(const QVariant &value)
{
    if (value.canConvert<QJSValue>() && value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

// Functions are objects too in JavaScript, so callables are excluded explicitly.
bool isMap(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVariantMap>()
        || (value.metaType() == QMetaType::fromType<QJSValue>()
            && value.value<QJSValue>().isObject() && !value.value<QJSValue>().isCallable());
}

// "leading" is the left edge and "trailing" the right one, whatever the layout direction.
std::optional<Qt::Edge> edgeFromText(const QString &text)
{
    if (text == u"top")
        return Qt::TopEdge;
    if (text == u"bottom")
        return Qt::BottomEdge;
    if (text == u"leading" || text == u"left")
        return Qt::LeftEdge;
    if (text == u"trailing" || text == u"right")
        return Qt::RightEdge;
    return std::nullopt;
}

// Anything but a callable gives an empty function, which runAppearActions() and
// runDisappearActions() skip.
std::function<void()> actionFromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QJSValue>())
        return {};
    QJSValue function = value.value<QJSValue>();
    if (!function.isCallable())
        return {};
    return [function]() mutable { function.call(); };
}

std::optional<Animation> animationFromMap(const QVariantMap &map)
{
    Animation a = Animation::platformDefault();
    const QString curve = map.value(QStringLiteral("curve")).toString();
    if (curve == u"easeIn")
        a.curve = Animation::Curve::easeIn;
    else if (curve == u"easeOut")
        a.curve = Animation::Curve::easeOut;
    else if (curve == u"linear")
        a.curve = Animation::Curve::linear;
    // Negative durations become 0. With 0.0 as the first argument NaN does too, because std::max
    // returns its first argument when the comparison is false.
    if (map.contains(QStringLiteral("duration")))
        a.duration = std::max(0.0, map.value(QStringLiteral("duration")).toDouble());
    return a;
}

// A null inside a QJSValue is invisible to QVariant, so the wrapped value is asked itself.
// JavaScript's undefined does not count as null here.
bool isNull(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().isNull();
    return value.isNull() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

} // namespace

QString rawValue(ContainerViewDismissGesture::Kind kind)
{
    return QLatin1String(gestureNames[size_t(kind)]);
}

QString rawValue(OverlayContainerBlurMaterial material)
{
    return QLatin1String(materialNames[size_t(material)]);
}

// A component wins over a URL or string. The type name is the file name up to its first dot, so
// "Toast.qml" gives "Toast"; any other input leaves both component and source unset.
ContainerView containerViewFromVariant(const QVariant &view)
{
    ContainerView v;
    if (auto *component = view.value<QQmlComponent *>()) {
        v.component = component;
        v.typeName = component->url().fileName().section(QLatin1Char('.'), 0, 0);
    } else if (view.metaType() == QMetaType::fromType<QUrl>()
        || view.metaType() == QMetaType::fromType<QString>()) {
        v.source = view.toUrl();
        v.typeName = v.source.fileName().section(QLatin1Char('.'), 0, 0);
    }
    if (v.typeName.isEmpty())
        v.typeName = QStringLiteral("View");
    return v;
}

// A map always gives a transition and may combine several parts; an empty map equals identity. The
// text form names a single part, as in "move:top".
std::optional<ContainerTransition> transitionFromVariant(const QVariant &value)
{
    if (isMap(value)) {
        const QVariantMap map = asMap(value);
        ContainerTransition t;
        t.opacity = map.value(QStringLiteral("opacity")).toBool();
        t.scale = map.value(QStringLiteral("scale")).toBool();
        t.moveEdge = edgeFromText(map.value(QStringLiteral("move")).toString());
        return t;
    }
    const QString text = value.toString();
    if (text == u"identity")
        return ContainerTransition::identity();
    if (text == u"opacity")
        return ContainerTransition::fade();
    if (text == u"scale")
        return ContainerTransition::scaled();
    if (text.startsWith(u"move:")) {
        // mid(5) drops the "move:" prefix. An unknown edge falls through to no value, whereas in a
        // map it only leaves the move out.
        if (auto edge = edgeFromText(text.mid(5)))
            return ContainerTransition::move(*edge);
    }
    return std::nullopt;
}

// In a map longPress is looked at before custom, so it wins if both are present.
std::optional<ContainerViewDismissGesture> dismissGestureFromVariant(const QVariant &value)
{
    if (isMap(value)) {
        const QVariantMap map = asMap(value);
        if (map.contains(QStringLiteral("longPress")))
            return ContainerViewDismissGesture::longPress(
                map.value(QStringLiteral("longPress")).toDouble());
        if (map.contains(QStringLiteral("custom"))) {
            ContainerView g
                = containerViewFromVariant(value.metaType() == QMetaType::fromType<QJSValue>()
                        ? value.value<QJSValue>().property(QStringLiteral("custom")).toVariant()
                        : map.value(QStringLiteral("custom")));
            if (!g.isEmpty())
                return ContainerViewDismissGesture::customGesture(g);
        }
        return std::nullopt;
    }
    const int kind = indexOf(gestureNames, value.toString());
    // These two need a duration or a gesture object, so their bare names are refused and only the
    // map form works. "disable" is accepted and differs from no value: it overrides the
    // container's gesture instead of letting it through.
    if (kind < 0 || kind == int(ContainerViewDismissGesture::Kind::longPress)
        || kind == int(ContainerViewDismissGesture::Kind::customGesture))
        return std::nullopt;
    return ContainerViewDismissGesture::of(ContainerViewDismissGesture::Kind(kind));
}

// The keys are tried in the order color, blur, view, and the first one present decides: an unknown
// blur name gives no value even if a view is given as well.
std::optional<ContainerBackgroundStyle> backgroundStyleFromVariant(const QVariant &value)
{
    if (isMap(value)) {
        const QVariantMap map = asMap(value);
        if (map.contains(QStringLiteral("color")))
            return ContainerBackgroundStyle::color(
                map.value(QStringLiteral("color")).value<QColor>());
        if (map.contains(QStringLiteral("blur"))) {
            const int m = indexOf(materialNames, map.value(QStringLiteral("blur")).toString());
            if (m >= 0)
                return ContainerBackgroundStyle::blur(OverlayContainerBlurMaterial(m));
            return std::nullopt;
        }
        if (map.contains(QStringLiteral("view"))) {
            ContainerView v
                = containerViewFromVariant(value.metaType() == QMetaType::fromType<QJSValue>()
                        ? value.value<QJSValue>().property(QStringLiteral("view")).toVariant()
                        : map.value(QStringLiteral("view")));
            v.properties = map.value(QStringLiteral("properties")).toMap();
            return ContainerBackgroundStyle::view(v);
        }
        return std::nullopt;
    }
    if (value.toString() == u"disable")
        return ContainerBackgroundStyle::disable();
    return std::nullopt;
}

// The color key selects the custom form, and x and y are read only with it: {radius: 8, x: 2} is
// the standard black shadow without an offset. A missing radius reads as 0.
std::optional<ContainerViewShadowStyle> shadowStyleFromVariant(const QVariant &value)
{
    if (isMap(value)) {
        const QVariantMap map = asMap(value);
        const double radius = map.value(QStringLiteral("radius")).toDouble();
        if (map.contains(QStringLiteral("color")))
            return ContainerViewShadowStyle::custom(
                map.value(QStringLiteral("color")).value<QColor>(), radius,
                map.value(QStringLiteral("x")).toDouble(),
                map.value(QStringLiteral("y")).toDouble());
        return ContainerViewShadowStyle::radius(radius);
    }
    if (value.toString() == u"disable")
        return ContainerViewShadowStyle::disable();
    return std::nullopt;
}

// A key that is absent leaves the field's default, except for the two actions, which are assigned
// either way. Null counts as absent for alignment, tapToDismiss and autoDismiss.
static void readViewKeys(ContainerViewConfiguration &c, const QVariantMap &map)
{
    if (auto v = map.value(QStringLiteral("alignment")); v.isValid() && !isNull(v))
        c.alignment = Qt::Alignment(v.toInt());
    if (auto v = map.value(QStringLiteral("tapToDismiss")); v.isValid() && !isNull(v))
        c.tapToDismiss = v.toBool();
    if (auto v = map.value(QStringLiteral("backgroundStyle")); v.isValid())
        c.backgroundStyle = backgroundStyleFromVariant(v);
    if (map.value(QStringLiteral("backgroundTransitionStyle")).toString() == u"identity")
        c.backgroundTransitionStyle = ContainerBackgroundTransitionStyle::identity;
    if (auto v = map.value(QStringLiteral("shadowStyle")); v.isValid())
        c.shadowStyle = shadowStyleFromVariant(v);
    if (auto v = map.value(QStringLiteral("dismissGesture")); v.isValid())
        c.dismissGesture = dismissGestureFromVariant(v);
    if (auto v = map.value(QStringLiteral("transition")); v.isValid())
        c.transition = transitionFromVariant(v);
    // Takes "disable" or whatever converts to a number of seconds; other input leaves the setting
    // unset. The range is checked later, by validAutoDismissSeconds().
    if (auto v = map.value(QStringLiteral("autoDismiss")); v.isValid() && !isNull(v)) {
        if (v.toString() == u"disable")
            c.autoDismiss = ContainerViewAutoDismiss::disable();
        else if (bool ok = false; (void)v.toDouble(&ok), ok)
            c.autoDismiss = ContainerViewAutoDismiss::seconds(v.toDouble());
    }
    // Three cases: without the key the default animation stays, null clears it so that the
    // container's animation applies, and a map replaces it. This is why the key is tested with
    // contains() and not by its value alone.
    if (map.contains(QStringLiteral("animation"))) {
        const QVariant v = map.value(QStringLiteral("animation"));
        c.animation = isNull(v) || !v.isValid() ? std::nullopt : animationFromMap(asMap(v));
    }
    c.appearAction = actionFromVariant(map.value(QStringLiteral("appearAction")));
    c.disappearAction = actionFromVariant(map.value(QStringLiteral("disappearAction")));
}

ContainerViewConfiguration viewConfigurationFromVariant(const QVariantMap &map)
{
    ContainerViewConfiguration c;
    readViewKeys(c, map);
    return c;
}

// A missing or unknown display type becomes vertical, and a missing or unknown queue type becomes
// multiple.
ContainerConfiguration containerConfigurationFromVariant(const QVariantMap &map)
{
    const QString display = map.value(QStringLiteral("displayType")).toString();
    const QString queue = map.value(QStringLiteral("queueType")).toString();
    ContainerConfiguration c(
        containerViewDisplayTypeFromRaw(display).value_or(ContainerViewDisplayType::vertical),
        queue == u"oneByOne"                 ? ContainerViewQueueType::oneByOne
            : queue == u"oneByOneWaitFinish" ? ContainerViewQueueType::oneByOneWaitFinish
                                             : ContainerViewQueueType::multiple);
    readViewKeys(c, map);
    // Without the contains() test a missing key would read as 0 and wipe out the default of 0.5.
    if (map.contains(QStringLiteral("delayForShowingNext")))
        c.delayForShowingNext = map.value(QStringLiteral("delayForShowingNext")).toDouble();
    if (map.contains(QStringLiteral("maximumNumberOfViewsInMultiple"))) {
        const double max = map.value(QStringLiteral("maximumNumberOfViewsInMultiple")).toDouble();
        // Written as a negation so that NaN also means no limit. The bound lies just under 2^64
        // (about 1.845e19), which keeps the cast in range; below it fractions are cut off, so 2.7
        // gives 2, and negative numbers give 0.
        c.maximumNumberOfViewsInMultiple = !(max < 1.8e19) ? std::numeric_limits<quint64>::max()
            : max <= 0                                     ? 0
                                                           : quint64(max);
    }
    if (map.contains(QStringLiteral("spacing")))
        c.spacing = map.value(QStringLiteral("spacing")).toDouble();
    // A map sets the sides one by one, with missing sides at 0; a plain number such as 12 applies
    // to all four.
    if (auto v = map.value(QStringLiteral("insets")); v.isValid()) {
        if (isMap(v)) {
            const QVariantMap m = asMap(v);
            c.insets = QMarginsF(m.value(QStringLiteral("left")).toDouble(),
                m.value(QStringLiteral("top")).toDouble(),
                m.value(QStringLiteral("right")).toDouble(),
                m.value(QStringLiteral("bottom")).toDouble());
        } else {
            const double all = v.toDouble();
            c.insets = QMarginsF(all, all, all, all);
        }
    }
    c.clipped = map.value(QStringLiteral("clipped")).toBool();
    // An unknown or missing order keeps the default, ascending.
    if (auto order
        = containerDisplayOrderFromRaw(map.value(QStringLiteral("displayOrder")).toString()))
        c.displayOrder = *order;
    return c;
}

} // namespace quillora
