#pragma once

#include "hud/container_configuration.h"

#include <QColor>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The kinds a container's values take, as views compare them: capitalised, in the order of the
// configuration's own enums (whose raw texts stay the one table each in the configuration).
class HudValue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("kinds only")

public:
    enum class DisplayType { Horizontal, Vertical, Stacking };
    Q_ENUM(DisplayType)
    // Key names are unique across these enums, since QML reads them unscoped (HudValue.Tap).
    // NoBackground: the configuration gives no background at all (not even "disable").
    enum class BackgroundKind {
        ColorBackground,
        BlurBackground,
        ViewBackground,
        DisabledBackground,
        NoBackground
    };
    Q_ENUM(BackgroundKind)
    enum class Material { Regular, Thick, Thin, UltraThin, UltraThick };
    Q_ENUM(Material)
    enum class BackgroundTransition { Identity, Opacity };
    Q_ENUM(BackgroundTransition)
    enum class ShadowKind { RadiusShadow, CustomShadow, NoShadow };
    Q_ENUM(ShadowKind)
    enum class GestureKind {
        LongPress,
        CustomGesture,
        Tap,
        DoubleTap,
        SwipeLeft,
        SwipeRight,
        SwipeUp,
        SwipeDown,
        NoGesture
    };
    Q_ENUM(GestureKind)
    // Where a moving transition comes from; None when it does not move.
    enum class MoveEdge { NoMove, FromTop, FromBottom, FromLeading, FromTrailing };
    Q_ENUM(MoveEdge)
};

// The gadgets give their kinds to QML as plain ints (compared with HudValue's keys): Qt 6.4 cannot
// read a gadget property typed with an enum of another class.

// What is drawn behind the views.
struct HudBackground
{
    Q_GADGET
    QML_VALUE_TYPE(hudBackground)
    Q_PROPERTY(int kind READ kindValue)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(int material READ materialValue)
    Q_PROPERTY(QUrl source MEMBER source)
    Q_PROPERTY(QQmlComponent *component READ componentObject)
    Q_PROPERTY(QVariantMap properties MEMBER properties)

public:
    HudValue::BackgroundKind kind = HudValue::BackgroundKind::NoBackground;
    QColor color;
    HudValue::Material material = HudValue::Material::Regular;
    QUrl source;
    QPointer<QQmlComponent> component;
    QVariantMap properties;

    [[nodiscard]] QQmlComponent *componentObject() const { return component.data(); }
    [[nodiscard]] int kindValue() const { return int(kind); }
    [[nodiscard]] int materialValue() const { return int(material); }
    friend bool operator==(const HudBackground &, const HudBackground &) = default;
    [[nodiscard]] static HudBackground from(const std::optional<ContainerBackgroundStyle> &style);
};

struct HudShadow
{
    Q_GADGET
    QML_VALUE_TYPE(hudShadow)
    Q_PROPERTY(int kind READ kindValue)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)

public:
    HudValue::ShadowKind kind = HudValue::ShadowKind::NoShadow;
    QColor color;
    double radius = 0;
    double x = 0;
    double y = 0;

    [[nodiscard]] int kindValue() const { return int(kind); }
    [[nodiscard]] static HudShadow from(const ContainerViewShadowStyle &shadow);
};

// The gesture that dismisses a shown view.
struct HudGesture
{
    Q_GADGET
    QML_VALUE_TYPE(hudGesture)
    Q_PROPERTY(int kind READ kindValue)
    Q_PROPERTY(double minimumDuration MEMBER minimumDuration)
    Q_PROPERTY(QUrl source MEMBER source)
    Q_PROPERTY(QQmlComponent *component READ componentObject)
    Q_PROPERTY(QVariantMap properties MEMBER properties)
    Q_PROPERTY(bool swipe READ isSwipe)

public:
    HudValue::GestureKind kind = HudValue::GestureKind::NoGesture;
    double minimumDuration = 0;
    QUrl source;
    QPointer<QQmlComponent> component;
    QVariantMap properties;

    [[nodiscard]] QQmlComponent *componentObject() const { return component.data(); }
    [[nodiscard]] int kindValue() const { return int(kind); }
    [[nodiscard]] bool isSwipe() const;
    // Whether a drag with this translation ends a swipe gesture (see SwipeGesture::dismisses).
    Q_INVOKABLE [[nodiscard]] bool dismissedBy(
        double width, double height, double minimumDistance = 10) const;
    [[nodiscard]] static HudGesture from(const ContainerViewDismissGesture &gesture);
};

struct HudTransition
{
    Q_GADGET
    QML_VALUE_TYPE(hudTransition)
    Q_PROPERTY(bool opacity MEMBER opacity)
    Q_PROPERTY(bool scale MEMBER scale)
    Q_PROPERTY(int move READ moveValue)

public:
    bool opacity = false;
    bool scale = false;
    HudValue::MoveEdge move = HudValue::MoveEdge::NoMove;

    [[nodiscard]] int moveValue() const { return int(move); }
    [[nodiscard]] static HudTransition from(const ContainerTransition &transition);
};

// How a container lays out its views, resolved from its configuration.
struct HudLayout
{
    Q_GADGET
    QML_VALUE_TYPE(hudLayout)
    Q_PROPERTY(int displayType READ displayTypeValue)
    // Its raw text, for the environment of the views shown.
    Q_PROPERTY(QString displayTypeName READ displayTypeName)
    Q_PROPERTY(int alignment MEMBER alignment)
    // Where the views sit in the room the insets leave, across and down: 0 at the leading or top
    // edge, 0.5 centred, 1 at the trailing or bottom edge. (Read in QML, the alignment's flags
    // were looked up by name, which builds the table of every one of Qt's enumerations.)
    Q_PROPERTY(double horizontalPlacement READ horizontalPlacement)
    Q_PROPERTY(double verticalPlacement READ verticalPlacement)
    // The newest view sits nearest to the edge the row or column is anchored to.
    Q_PROPERTY(bool reversed MEMBER reversed)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double insetTop MEMBER insetTop)
    Q_PROPERTY(double insetLeft MEMBER insetLeft)
    Q_PROPERTY(double insetBottom MEMBER insetBottom)
    Q_PROPERTY(double insetRight MEMBER insetRight)
    Q_PROPERTY(bool clipped MEMBER clipped)
    Q_PROPERTY(bool tapToDismiss MEMBER tapToDismiss)
    Q_PROPERTY(quillora::HudBackground backgroundStyle MEMBER backgroundStyle)
    Q_PROPERTY(int backgroundTransition READ backgroundTransitionValue)
    Q_PROPERTY(bool descending MEMBER descending)

public:
    HudValue::DisplayType displayType = HudValue::DisplayType::Vertical;
    int alignment = 0;
    bool reversed = false;
    double spacing = 0;
    double insetTop = 0;
    double insetLeft = 0;
    double insetBottom = 0;
    double insetRight = 0;
    bool clipped = false;
    bool tapToDismiss = false;
    HudBackground backgroundStyle;
    HudValue::BackgroundTransition backgroundTransition = HudValue::BackgroundTransition::Opacity;
    bool descending = false;

    [[nodiscard]] int displayTypeValue() const { return int(displayType); }
    [[nodiscard]] int backgroundTransitionValue() const { return int(backgroundTransition); }
    [[nodiscard]] QString displayTypeName() const;
    [[nodiscard]] double horizontalPlacement() const
    {
        return alignment & Qt::AlignRight ? 1 : alignment & Qt::AlignHCenter ? 0.5 : 0;
    }
    [[nodiscard]] double verticalPlacement() const
    {
        return alignment & Qt::AlignBottom ? 1 : alignment & Qt::AlignVCenter ? 0.5 : 0;
    }
    [[nodiscard]] static HudLayout from(const ContainerConfiguration &configuration);
};

[[nodiscard]] HudValue::DisplayType hudValue(ContainerViewDisplayType type);
[[nodiscard]] HudValue::BackgroundTransition hudValue(ContainerBackgroundTransitionStyle style);
[[nodiscard]] HudValue::GestureKind hudValue(ContainerViewDismissGesture::Kind kind);

} // namespace quillora
