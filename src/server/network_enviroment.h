#pragma once

#include <QObject>
#include <QString>

namespace quillora {

class SettingsStore;

enum class EnvironmentType { release, debug };
QString rawValue(EnvironmentType type);
EnvironmentType environmentFromRaw(const QString &raw);

// The environment switch and developer mode, kept in the standard settings. Both take effect
// at the next start: a write saves at once and asks for a restart (the window offers it), it
// never ends the program on its own.
class NetworkEnviroment : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDeveloperMode READ isDeveloperMode WRITE setDeveloperMode NOTIFY changed)

public:
    static NetworkEnviroment &shared();
    explicit NetworkEnviroment(SettingsStore *store = nullptr, QObject *parent = nullptr);

    [[nodiscard]] EnvironmentType environment() const;
    void setEnvironment(EnvironmentType environment);
    [[nodiscard]] bool isDeveloperMode() const;
    void setDeveloperMode(bool on);

Q_SIGNALS:
    void changed();
    // A new value was saved; it takes effect at the next start.
    void restartRequested();

private:
    SettingsStore *m_store;
};

} // namespace quillora
