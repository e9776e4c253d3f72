#pragma once

#include "agent/auto_gpt.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// Makes the agent screen's agent from QML. The agent belongs to `owner` (the screen), so it
// lives exactly as long as the screen, and its destruction cancels its run.
class AgentFactory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE quillora::AutoGPT *makeDefaultAutoGPT(QObject *owner) const;
};

} // namespace quillora
