#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace quillora {

// Tactile feedback has no counterpart on a desktop: every operation does nothing, and only the
// impact style is remembered.
class HapticManager
{
public:
    enum class ImpactStyle : quint8 { light, medium, heavy, soft, rigid };
    enum class NotificationType : quint8 { success, warning, error };

    class Impact
    {
    public:
        static Impact &shared();
        [[nodiscard]] ImpactStyle style() const { return m_style; }
        void impact(ImpactStyle style)
        {
            if (style != m_style)
                m_style = style;
        }
        void impact() { }

    private:
        ImpactStyle m_style = ImpactStyle::light;
    };

    class Selection
    {
    public:
        static Selection &shared();
        void prepare() { }
        void selectionChanged() { }
    };

    class Notification
    {
    public:
        static Notification &shared();
        void notify(NotificationType) { }
        void prepare() { }
    };
};

// Says in the debug log when its holder is made ("<name> init") and gone ("<name> deinit").
class LifeMonitor
{
public:
    explicit LifeMonitor(QString name);
    ~LifeMonitor();
    LifeMonitor(const LifeMonitor &) = delete;
    LifeMonitor &operator=(const LifeMonitor &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }

private:
    QString m_name;
};

// A debug state object with a random id from 0 to 1000, logged when made and when gone
// ("type:<type> id:<id> init" / "... deinit").
class StateObjectClass : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit StateObjectClass(QString type, QObject *parent = nullptr);
    ~StateObjectClass() override;

    [[nodiscard]] const QString &type() const { return m_type; }
    [[nodiscard]] qint64 id() const { return m_id; }
    [[nodiscard]] int count() const { return m_count; }
    void setCount(int count);

Q_SIGNALS:
    void countChanged();

private:
    QString m_type;
    qint64 m_id;
    int m_count = 0;
};

} // namespace quillora
