#pragma once

#include "app/script_command.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>

namespace quillora {

// org.quillora.Quillora.Script on the program's object: Run(CMD, COVS) answers each call once,
// later, from the GUI thread; calls may overlap. A missing or empty COVS is InvalidArgs.
class ScriptAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillora.Quillora.Script")

public:
    ScriptAdaptor(QObject *object, IntentServices services, ScriptWindow window);
    // The connection answers go out on; the session bus until then.
    void setConnection(QDBusConnection connection) { m_connection = std::move(connection); }

public Q_SLOTS:
    QString Run(const QString &CMD, const QString &COVS, const QDBusMessage &message);

private:
    IntentServices m_services;
    ScriptWindow m_window;
    QDBusConnection m_connection;
};

} // namespace quillora
