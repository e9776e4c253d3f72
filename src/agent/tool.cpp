/*
 * Builds the table of operations an agent offers its model, pairing a description with a coroutine
 * that produces the observation. Search goes through the web search over the shared network, while
 * the calculator answers from a plain call.
 */
#include "agent/tool.h"

#include "agent/calculator.h"
#include "agent/web_search.h"
#include "foundation/network.h"

namespace quillora {

QMap<QString, Tool> defaultTools()
{
    QMap<QString, Tool> tools;
    tools.insert(QStringLiteral("search"),
        Tool {QStringLiteral(
                  "a search engine. useful for when you need to answer questions about current "
                  "events. input should be a search query."),
            [](QString input, std::shared_ptr<AgentCancellation> cancel) {
                // The endpoint is read when the tool runs, not when the table is built, so a key
                // stored in between is used by the next search.
                return webSearch(&sharedNetwork(), currentWebSearchEndpoint(), std::move(input),
                    std::move(cancel));
            }});
    tools.insert(QStringLiteral("calculator"),
        Tool {QStringLiteral(
                  "Useful for getting the result of a math expression. The input to this tool "
                  "should be a valid mathematical expression that could be executed by a simple "
                  "calculator."),
            [](QString input, std::shared_ptr<AgentCancellation>) -> QCoro::Task<QString> {
                // `co_return` makes this lambda a coroutine, so a result computed at once still
                // fits the operation's task type.
                co_return calculatorObservation(input);
            }});
    return tools;
}

} // namespace quillora
