/*
 * Keeps what a shown view can read about its container, and sorts finished drags by direction for
 * dismiss gestures. The setters behind the QML properties compare before storing and share one
 * changed() signal, so writing an equal value notifies nobody. dismiss() tries a stored callback,
 * then the dismissRequested() signal, then a printed warning. SwipeGesture holds no state:
 * dismisses() builds on direction(), and directionFromRaw() inverts rawValue().
 */
#include "hud/container_environment.h"

#include <cmath>
#include <cstdio>

namespace quillora {

// The name starts as the warning text, so a view outside any container reads the warning where a
// name would be.
ContainerEnvironment::ContainerEnvironment(QObject *parent)
    : QObject(parent)
    , m_containerName(warningText())
{
}

const QString &ContainerEnvironment::warningText()
{
    static const QString text
        = QStringLiteral("`ContainerEnvironmentKey` Can only be used in container views");
    return text;
}

ContainerEnvironment &ContainerEnvironment::defaultEnvironment()
{
    // Created on first use and never deleted, so no destructor runs at program exit and the
    // reference stays valid.
    static auto *environment = new ContainerEnvironment;
    return *environment;
}

void ContainerEnvironment::setContainerName(const QString &name)
{
    if (m_containerName == name)
        return;
    m_containerName = name;
    Q_EMIT changed();
}

void ContainerEnvironment::setContainerFrame(const QRectF &frame)
{
    if (m_containerFrame == frame)
        return;
    m_containerFrame = frame;
    Q_EMIT changed();
}

void ContainerEnvironment::setHosted(bool hosted)
{
    if (m_hosted == hosted)
        return;
    m_hosted = hosted;
    Q_EMIT changed();
}

void ContainerEnvironment::dismiss()
{
    // A stored callback wins even when hosted is false, and the signal is then not emitted.
    if (m_dismiss)
        return m_dismiss();
    if (m_hosted)
        return Q_EMIT dismissRequested();
    std::fputs(("[WARNING] : " + warningText() + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString ContainerEnvironment::displayTypeName() const
{
    return rawValue(m_displayType);
}

void ContainerEnvironment::setDisplayTypeName(const QString &name)
{
    // An unknown name becomes stacking instead of leaving the old type in place.
    const auto type
        = containerViewDisplayTypeFromRaw(name).value_or(ContainerViewDisplayType::stacking);
    if (type == m_displayType)
        return;
    m_displayType = type;
    Q_EMIT changed();
}

QString ContainerEnvironment::queueTypeName() const
{
    switch (m_queueType) {
    case ContainerViewQueueType::oneByOne:
        return QStringLiteral("oneByOne");
    case ContainerViewQueueType::oneByOneWaitFinish:
        return QStringLiteral("oneByOneWaitFinish");
    case ContainerViewQueueType::multiple:
        return QStringLiteral("multiple");
    }
    return {};
}

void ContainerEnvironment::setQueueTypeName(const QString &name)
{
    // Any name other than the two one-by-one types, the empty string included, selects multiple.
    const auto type = name == u"oneByOne" ? ContainerViewQueueType::oneByOne
        : name == u"oneByOneWaitFinish"   ? ContainerViewQueueType::oneByOneWaitFinish
                                          : ContainerViewQueueType::multiple;
    if (type == m_queueType)
        return;
    m_queueType = type;
    Q_EMIT changed();
}

SwipeGesture::Direction SwipeGesture::direction(double width, double height)
{
    // The larger magnitude picks the axis and the sign picks the way: (-30, 10) goes left, (20,
    // 20) is a tie and goes down. A drag of (0, 0) also counts as down.
    if (std::abs(width) > std::abs(height))
        return width < 0 ? Direction::left : Direction::right;
    return height < 0 ? Direction::up : Direction::down;
}

QString SwipeGesture::rawValue(Direction direction)
{
    switch (direction) {
    case Direction::left:
        return QStringLiteral("left");
    case Direction::right:
        return QStringLiteral("right");
    case Direction::up:
        return QStringLiteral("up");
    case Direction::down:
        return QStringLiteral("down");
    }
    return {};
}

std::optional<SwipeGesture::Direction> SwipeGesture::directionFromRaw(QStringView raw)
{
    // The match is exact and case-sensitive, because it compares with the output of rawValue().
    for (auto d : {Direction::left, Direction::right, Direction::up, Direction::down}) {
        if (raw == rawValue(d))
            return d;
    }
    return std::nullopt;
}

bool SwipeGesture::dismisses(
    const QString &kind, double width, double height, double minimumDistance)
{
    // The straight-line distance counts, not one axis: (6, 8) covers 10 and so meets the default
    // minimum of 10.
    if (std::hypot(width, height) < minimumDistance)
        return false;
    const Direction d = direction(width, height);
    // A kind that names no swipe, such as "tap", gives false whatever the drag.
    return (kind == u"swipeLeft" && d == Direction::left)
        || (kind == u"swipeRight" && d == Direction::right)
        || (kind == u"swipeUp" && d == Direction::up)
        || (kind == u"swipeDown" && d == Direction::down);
}

} // namespace quillora
