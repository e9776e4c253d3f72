#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace quillora {

// What the agent reads from one reply of the model.
struct AgentReply
{
    std::optional<QString> action; // the last "Action: " line, blanks and tabs trimmed
    std::optional<QString> thought; // the last "Thought: " line
    std::optional<QString> actionInput; // the last "Action Input: " line, one quote off each end
    std::optional<QString> finalAnswer; // all after the last "Final Answer: ", trailing blanks off
};

// Action input and final answer are read only where they count: the input with an action,
// the answer without one.
[[nodiscard]] AgentReply readAgentReply(const QString &reply);

// Replaces each placeholder by its text in one pass from left to right, so inserted text is
// never scanned again (a "${tools}" inside the question stays as the user wrote it).
[[nodiscard]] QString fillTemplate(
    const QString &text, const QList<QPair<QString, QString>> &values);

} // namespace quillora
