/*
 * Turns one raw model reply into an action with its input or a final answer, and fills the prompt
 * templates. An action wins: the final answer is looked for only when no action line matched.
 * Later matches override earlier ones, so a reply that repeats a label counts by its last use.
 */
#include "agent/agent_reply.h"

#include <QRegularExpression>

namespace quillora {

namespace {

// The first group of the last match; "." stops at the end of the line.
std::optional<QString> lastCapture(const QRegularExpression &pattern, const QString &text)
{
    // Stays unset without a match; a label followed by nothing gives an engaged empty text
    // instead, which still counts as found.
    std::optional<QString> found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext())
        found = matches.next().captured(1);
    return found;
}

QString trimmedBlanksAndTabs(QString text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

AgentReply readAgentReply(const QString &reply)
{
    // "Action Input: x" does not match here, because the colon must follow "Action" directly.
    static const QRegularExpression action(QStringLiteral("Action: (.*)"));
    static const QRegularExpression thought(QStringLiteral("Thought: (.*)"));
    static const QRegularExpression actionInput(QStringLiteral("Action Input: (.*)"));
    static const QString finalMark = QStringLiteral("Final Answer: ");

    AgentReply read;
    if (const auto name = lastCapture(action, reply))
        read.action = trimmedBlanksAndTabs(*name);
    read.thought = lastCapture(thought, reply);
    if (read.action) {
        if (auto input = lastCapture(actionInput, reply)) {
            // At most one quote goes from each end, so ""a"" becomes "a" with one pair left.
            if (input->startsWith(u'"'))
                input->remove(0, 1);
            if (input->endsWith(u'"'))
                input->chop(1);
            read.actionInput = std::move(*input);
        }
    } else if (const qsizetype at = reply.lastIndexOf(finalMark); at >= 0) {
        QString answer = reply.mid(at + finalMark.size());
        while (!answer.isEmpty() && answer.back().isSpace())
            answer.chop(1);
        read.finalAnswer = answer;
    }
    return read;
}

QString fillTemplate(const QString &text, const QList<QPair<QString, QString>> &values)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        bool replaced = false;
        // The first pair that matches at this position wins, so the list order decides between
        // placeholders where one begins another. An empty placeholder is skipped, as it would
        // match without advancing pos.
        for (const auto &[placeholder, value] : values) {
            if (!placeholder.isEmpty() && QStringView(text).sliced(pos).startsWith(placeholder)) {
                out += value;
                pos += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[pos++];
    }
    return out;
}

} // namespace quillora
