#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace quillora {

// The desktop's light or dark wish, read from the settings portal
// (org.freedesktop.appearance color-scheme): once at start, then live from SettingChanged.
// 0 is no preference, 1 prefers dark, 2 prefers light; -1 until an answer came or when no
// portal answers on the bus.
class AppearancePortal : public QObject
{
    Q_OBJECT

public:
    explicit AppearancePortal(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    [[nodiscard]] int colorScheme() const { return m_scheme; }
    // Whether an answer (the first read or a change) has arrived.
    [[nodiscard]] bool answered() const { return m_answered; }

    static constexpr int unknown = -1;

Q_SIGNALS:
    void colorSchemeChanged(int scheme);
    // The first read ended, with an answer or without one.
    void ready();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(int scheme);
    QDBusConnection m_bus;
    int m_scheme = unknown;
    bool m_answered = false;
};

} // namespace quillora
