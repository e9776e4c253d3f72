#pragma once

#include "agent/agent_cancellation.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace quillora {

// A named operation the agent offers the model. `execute` takes the model's input and gives
// the observation; it never fails (a failure is the empty text and a log line) and stops at
// once when the run is cancelled.
struct Tool
{
    using Operation = std::function<QCoro::Task<QString>(
        QString input, std::shared_ptr<AgentCancellation> cancel)>;

    QString description;
    Operation execute;
};

// "search" (the web search) and "calculator"; each agent gets its own copy.
[[nodiscard]] QMap<QString, Tool> defaultTools();

} // namespace quillora
