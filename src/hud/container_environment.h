#pragma once

#include "hud/container_configuration.h"

#include <QObject>
#include <QQmlEngine>
#include <QRectF>
#include <functional>

namespace quillora {

// What a shown view knows of the container that hosts it; the container hands one to every
// view it shows (as the view's `overlayContainer` property when it has one). Outside any
// container the default applies, whose dismiss only warns.
class ContainerEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString containerName READ containerName WRITE setContainerName NOTIFY changed)
    Q_PROPERTY(QRectF containerFrame READ containerFrame WRITE setContainerFrame NOTIFY changed)
    Q_PROPERTY(QString containerViewDisplayType READ displayTypeName WRITE setDisplayTypeName NOTIFY
            changed)
    Q_PROPERTY(
        QString containerViewQueueType READ queueTypeName WRITE setQueueTypeName NOTIFY changed)
    Q_PROPERTY(bool hosted READ hosted WRITE setHosted NOTIFY changed)

public:
    explicit ContainerEnvironment(QObject *parent = nullptr);

    // The description seen outside any container.
    static ContainerEnvironment &defaultEnvironment();
    static const QString &warningText();

    [[nodiscard]] QString containerName() const { return m_containerName; }
    void setContainerName(const QString &name);
    [[nodiscard]] QRectF containerFrame() const { return m_containerFrame; }
    void setContainerFrame(const QRectF &frame);
    [[nodiscard]] ContainerViewDisplayType containerViewDisplayType() const
    {
        return m_displayType;
    }
    [[nodiscard]] ContainerViewQueueType containerViewQueueType() const { return m_queueType; }
    [[nodiscard]] bool hosted() const { return m_hosted; }
    void setHosted(bool hosted);
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }

    // Removes the view from its container; outside a container it prints a warning.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    [[nodiscard]] QString displayTypeName() const;
    void setDisplayTypeName(const QString &name);
    [[nodiscard]] QString queueTypeName() const;
    void setQueueTypeName(const QString &name);

    QString m_containerName;
    QRectF m_containerFrame;
    ContainerViewDisplayType m_displayType = ContainerViewDisplayType::stacking;
    ContainerViewQueueType m_queueType = ContainerViewQueueType::multiple;
    bool m_hosted = false;
    std::function<void()> m_dismiss;
};

// Direction of a finished drag, from its translation (y grows downwards): horizontal when the
// width is larger, vertical otherwise (ties included).
class SwipeGesture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Direction { left, right, up, down };
    Q_ENUM(Direction)

    [[nodiscard]] static Direction direction(double width, double height);
    [[nodiscard]] static QString rawValue(Direction direction);
    [[nodiscard]] static std::optional<Direction> directionFromRaw(QStringView raw);

    // Whether a drag with this translation ends the dismiss gesture `kind` ("swipeUp", …):
    // it must have covered minimumDistance and go the named way.
    Q_INVOKABLE static bool dismisses(
        const QString &kind, double width, double height, double minimumDistance = 10);
    Q_INVOKABLE static QString directionName(double width, double height)
    {
        return rawValue(direction(width, height));
    }
};

} // namespace quillora
