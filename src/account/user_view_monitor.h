#pragma once

#include "foundation/diagnostics.h"

#include <QObject>
#include <QQmlEngine>

namespace quillora {

// The profile panel's two debug lines of its lifetime: "UserView init" / "UserView deinit"
// and its state object's "type:StateObject id:<n> init" / "... deinit".
class UserViewMonitor : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit UserViewMonitor(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private:
    LifeMonitor m_printer {QStringLiteral("UserView")};
    StateObjectClass m_state {QStringLiteral("StateObject")};
};

} // namespace quillora
