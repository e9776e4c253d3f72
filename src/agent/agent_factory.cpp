#include "agent/agent_factory.h"

#include "agent/auto_gpt.h"

#include <QQmlEngine>

namespace quillora {

AutoGPT *AgentFactory::makeDefaultAutoGPT(QObject *owner) const
{
    AutoGPT *agent = quillora::makeDefaultAutoGPT(owner);
    // Owned by its screen, never by the JavaScript collector.
    QQmlEngine::setObjectOwnership(agent, QQmlEngine::CppOwnership);
    return agent;
}

} // namespace quillora
