#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillora {

// A pending delayed action; destroying or cancelling it means the action never runs.
class DelayedActionHandle
{
public:
    DelayedActionHandle() = default;
    explicit DelayedActionHandle(QTimer *timer)
        : m_timer(timer)
    {
    }
    DelayedActionHandle(DelayedActionHandle &&other) noexcept = default;
    DelayedActionHandle &operator=(DelayedActionHandle &&other) noexcept;
    ~DelayedActionHandle() { cancel(); }

    void cancel();
    [[nodiscard]] bool isPending() const { return !m_timer.isNull(); }

private:
    QPointer<QTimer> m_timer;
};

// Runs `action` on the GUI thread after `seconds`, unless the handle is cancelled or dropped
// first, or `context` is destroyed. Negative delays count as 0; a delay that is not finite or
// not below 2^64 nanoseconds never runs (the answer is an idle handle). Waits longer than a
// timer's range are chained.
[[nodiscard]] DelayedActionHandle performAfterDelay(
    double seconds, QObject *context, std::function<void()> action);

// A self-dismiss timer for a view on screen: it starts when QML has built it and is cancelled
// with it. A negative `seconds` means no timer.
class DelayedAction : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(double seconds READ seconds WRITE setSeconds NOTIFY secondsChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    explicit DelayedAction(QObject *parent = nullptr);

    [[nodiscard]] double seconds() const { return m_seconds; }
    void setSeconds(double seconds);
    [[nodiscard]] bool pending() const { return m_handle.isPending(); }
    Q_INVOKABLE void cancel();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void triggered();
    void secondsChanged();
    void pendingChanged();

private:
    void start();
    double m_seconds = -1;
    bool m_complete = false;
    DelayedActionHandle m_handle;
};

} // namespace quillora
