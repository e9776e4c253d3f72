#pragma once

#include <QMutex>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace quillora {

class ContainerManager;

// The name of the application's HUD container, hosted by the main window.
[[nodiscard]] const QString &appContainerName();

// The container that receives banners: the top of a stack of targets. A sheet or screen with
// a container of its own pushes its name while it is shown and removes it when it leaves, so
// banners go back to whatever is below, whatever order screens come and go in. The base is
// "AppContainer" unless set otherwise.
[[nodiscard]] QString hudContainerName();
// Replaces the whole stack with one name (the main window sets it back to "AppContainer").
void setHudContainerName(const QString &name);

class HudTarget : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Hud)
    QML_SINGLETON
    Q_PROPERTY(QString appContainerName READ appContainer CONSTANT)
    Q_PROPERTY(QString hudContainerName READ current WRITE reset NOTIFY changed)
    Q_PROPERTY(QVariantMap hudContainerConfiguration READ hudConfiguration CONSTANT)

public:
    static HudTarget &shared();
    static HudTarget *create(QQmlEngine *, QJSEngine *);

    // Safe from any thread.
    [[nodiscard]] QString current() const;
    [[nodiscard]] QStringList stack() const;

    // GUI thread.
    Q_INVOKABLE void push(const QString &name);
    // Removes the topmost entry with this name, wherever it is in the stack.
    Q_INVOKABLE void remove(const QString &name);
    void reset(const QString &name);
    // Sets the bottom of the stack and keeps what screens shown now have pushed (a sheet that
    // opens with the window pushes before the window's container is complete).
    Q_INVOKABLE void setBase(const QString &name);

    // Where a banner addressed to `name` goes at delivery: `name` while it is registered, else
    // the topmost registered target, else "AppContainer".
    [[nodiscard]] QString deliveryTarget(
        const QString &name, const ContainerManager &manager) const;

    [[nodiscard]] static QString appContainer() { return appContainerName(); }
    [[nodiscard]] static QVariantMap hudConfiguration();

Q_SIGNALS:
    void changed();

private:
    HudTarget();
    mutable QMutex m_mutex;
    QStringList m_stack;
};

} // namespace quillora
