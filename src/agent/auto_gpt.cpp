/*
 * Runs the agent's loop as coroutines: runDemo() may first have the question rewritten, runSteps()
 * alternates model calls and tool calls, and callModel() gathers one streamed reply. Prompt text
 * grows inside the runSteps() frame, while finished steps go to m_chunks and answered pairs to
 * m_history. Since the agent can be destroyed at a suspension point, each of these coroutines
 * keeps a QPointer to it and a share of the cancel flag, and tests both before using members
 * again.
 */
#include "agent/auto_gpt.h"

#include "agent/agent_reply.h"
#include "agent/logging.h"
#include "bots/stream_text.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillora {

namespace {

// Only marked for translation here; runSteps() translates it when the limit is reached, so the
// language is the one installed then.
const char *const kStepLimitText = QT_TRANSLATE_NOOP("AutoGPT", "已达到最大步数");

} // namespace

QString autoGPTDemoQuestion()
{
    return QCoreApplication::translate("AutoGPT", "三阶魔方世界记录是谁保持的？多少时间？");
}

// The placeholders must match the keys that runSteps() fills in. The text ends in "Thought:", so
// the model goes on from there, and a thought it writes without repeating the label is not picked
// up by readAgentReply().
QString autoGPTPromptTemplate()
{
    return QStringLiteral(
        "Answer the following questions as best you can. You have access to the following tools:\n"
        "\n"
        "${tools}\n"
        "\n"
        "Use the following format:\n"
        "\n"
        "Question: the input question you must answer\n"
        "Thought: you should always think about what to do\n"
        "Action: the action to take, should be one of [search]\n"
        "Action Input: the input to the action\n"
        "Observation: the result of the action\n"
        "... (this Thought/Action/Action Input/Observation can repeat N times)\n"
        "Thought: I now know the final answer\n"
        "Final Answer: the final answer to the original input question\n"
        "\n"
        "Begin!\n"
        "\n"
        "Question: ${question}\n"
        "Thought:");
}

QString autoGPTMergeTemplate()
{
    return QStringLiteral("Given the following conversation and a follow up question, rephrase the "
                          "follow up question to be a "
                          "standalone question.\n"
                          "Chat History:\n"
                          "${history}\n"
                          "Follow Up Input: ${question}\n"
                          "Standalone question:");
}

AutoGPT *makeDefaultAutoGPT(QObject *parent)
{
    return new AutoGPT(autoGPTPromptTemplate(), autoGPTMergeTemplate(), parent);
}

// The flag is held by shared_ptr so that a suspended run or tool can still read it after the agent
// is gone.
AutoGPT::AutoGPT(QString promptTemplate, QString mergeTemplate, QObject *parent)
    : QObject(parent)
    , m_promptTemplate(std::move(promptTemplate))
    , m_mergeTemplate(std::move(mergeTemplate))
    , m_tools(defaultTools())
    , m_cancel(std::make_shared<AgentCancellation>())
{
}

// Cancelling in the body matters: the flag and the stream handle are still alive here, as members
// are destroyed only afterwards.
AutoGPT::~AutoGPT()
{
    cancel();
}

void AutoGPT::cancel()
{
    // The flag first: a search aborted here resumes its run at once, and the run must see it.
    m_cancel->cancel();
    m_stream.stop();
}

void AutoGPT::startDemo()
{
    // Set before runDemo() is called, because the coroutine starts running at once, up to its
    // first real suspension. It is not reset, so a cancelled or failed demo cannot be started
    // again on this agent.
    if (m_demoStarted)
        return;
    m_demoStarted = true;
    // The task finishes on its own; a destroyed agent ends it at its next step.
    QCoro::Task<> demo = runDemo();
    Q_UNUSED(demo)
}

void AutoGPT::appendChunk(AutoGPTChunk chunk)
{
    m_chunks.append(std::move(chunk));
}

void AutoGPT::appendError(const QString &message)
{
    AutoGPTChunk failed;
    failed.error = message;
    appendChunk(std::move(failed));
}

QString AutoGPT::toolLines() const
{
    QStringList lines;
    // QMap iterates in key order, so the prompt lists the tools sorted by name, whatever order
    // they were added in.
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it->description;
    return lines.join(u'\n');
}

// Sends the whole prompt as one system message and joins the streamed pieces. The prompt is taken
// by value, since a reference could dangle once the coroutine suspends. A cancelled call returns
// an empty reply without an error, so callers must check for cancellation themselves before they
// read the result.
QCoro::Task<AutoGPT::ModelReply> AutoGPT::callModel(QString prompt)
{
    const QPointer<AutoGPT> self(this);
    const std::shared_ptr<AgentCancellation> cancel = m_cancel;
    ModelReply reply;
    try {
        const Client client = m_clientFactory ? m_clientFactory() : Client::fromSettings();
        const QList<ChatMessage> messages {ChatMessage(ChatMessage::Role::system, prompt)};
        // Generation stops where the observation would begin, so the real tool result can be put
        // there instead of one made up by the model.
        const QStringList stops {QStringLiteral("Observation:")};
        std::optional<CreateChatRequest> built;
        ResponseStream<Chat> stream = client.chats->stream(Model::GPT3::gpt3_5Turbo, messages,
            std::nullopt, 0.7, 1.0, 1, true, stops, 2000, 0, 0, {}, std::nullopt, built);
        // Kept in the agent so that cancel() can stop this call from outside the coroutine.
        m_stream = stream.handle();
        auto generator = stream.values();
        auto beginOp = generator.begin();
        auto it = co_await std::move(beginOp);
        while (it != generator.end()) {
            // Each awaited piece may have arrived after the agent was cancelled or destroyed, so
            // the test is repeated on every turn.
            if (!self || cancel->isCancelled()) {
                stream.stop();
                co_return ModelReply {};
            }
            reply.text += streamText(*it).text.value_or(QString());
            auto nextOp = ++it;
            co_await std::move(nextOp);
        }
    } catch (const ModelApiError &error) {
        // Text received before the failure stays in reply.text, but both callers look at the error
        // first and drop it.
        reply.error = error.message();
    } catch (const std::exception &error) {
        reply.error = QString::fromUtf8(error.what());
    }
    // An error caught after cancellation is discarded here too, so stopping a run does not leave
    // an error step.
    if (!self || cancel->isCancelled())
        co_return ModelReply {};
    if (reply.error)
        qCDebug(lcAgent).noquote() << QStringLiteral("❌ stream 错误:") + *reply.error;
    co_return reply;
}

// Drops the answered flag, so a caller sees the same empty text for a failed run and for an empty
// answer.
QCoro::Task<QString> AutoGPT::run(QString question)
{
    const Outcome outcome = co_await runSteps(std::move(question));
    co_return outcome.answer;
}

QCoro::Task<AutoGPT::Outcome> AutoGPT::runSteps(QString question)
{
    // Every co_await below may outlive the agent: `self` and `cancel` are checked before
    // anything of it is touched again.
    const QPointer<AutoGPT> self(this);
    const std::shared_ptr<AgentCancellation> cancel = m_cancel;
    auto stopped = [&] { return !self || cancel->isCancelled(); };

    QString prompt = fillTemplate(m_promptTemplate,
        {{QStringLiteral("${question}"), question}, {QStringLiteral("${tools}"), toolLines()}});
    qCDebug(lcAgent).noquote() << QStringLiteral("🚚prompt：") + prompt;

    // n is the number of the model call about to be made. With a limit of 10, ten replies that
    // each name an action bring n to 11, and the error step is added without an eleventh call.
    for (int n = 1;; ++n) {
        if (stopped())
            co_return Outcome {};
        if (n > kMaxModelCalls) {
            appendError(QCoreApplication::translate("AutoGPT", kStepLimitText));
            co_return Outcome {};
        }
        const ModelReply reply = co_await callModel(prompt);
        if (stopped())
            co_return Outcome {};
        if (reply.error) {
            // A cut-off reply may end inside an action line: it is not acted on.
            appendError(*reply.error);
            co_return Outcome {};
        }
        // The reply joins the prompt before it is parsed, but parsing looks at the new reply
        // alone, so an action from an earlier round is not run again.
        prompt += reply.text;
        qCDebug(lcAgent).noquote() << QStringLiteral("😁😁😁😁😁第 %1 次\n").arg(n) + prompt;

        const AgentReply read = readAgentReply(reply.text);
        // Without an action the run ends as answered, even if the reply has no "Final Answer: "
        // either; the answer is then the empty text.
        if (!read.action) {
            AutoGPTChunk last;
            last.thought = read.thought;
            last.final_answer = read.finalAnswer.value_or(QString());
            // Copied out before last is moved into the list.
            const QString answer = *last.final_answer;
            appendChunk(std::move(last));
            co_return Outcome {answer, true};
        }

        // An unknown tool name leaves this empty, and the loop goes on with an empty observation
        // rather than ending the run.
        QString observation;
        const auto tool = m_tools.constFind(*read.action);
        if (tool != m_tools.cend() && tool->execute) {
            // A copy in the coroutine frame: the map entry belongs to the agent and could vanish
            // while the tool is running.
            const Tool::Operation execute = tool->execute;
            observation = co_await execute(read.actionInput.value_or(QString()), cancel);
            if (stopped())
                co_return Outcome {};
        }
        qCDebug(lcAgent).noquote()
            << QStringLiteral("🧠🧠🧠🧠🧠 Observation：") + observation;
        prompt += QStringLiteral("Observation: ") + observation + u'\n';

        // The step is listed only once its tool has finished, so a search cancelled midway leaves
        // no row.
        AutoGPTChunk step;
        step.action = read.action;
        step.thought = read.thought;
        step.action_input = read.actionInput;
        step.observation = observation;
        appendChunk(std::move(step));
    }
}

QCoro::Task<> AutoGPT::runDemo()
{
    const QPointer<AutoGPT> self(this);
    const std::shared_ptr<AgentCancellation> cancel = m_cancel;
    qCDebug(lcAgent) << "How can I help?";
    QString question = autoGPTDemoQuestion();
    if (!m_history.isEmpty()) {
        // Turns a follow-up into a question that stands without the history, because runSteps()
        // puts only the question into its prompt.
        const QString merge = fillTemplate(m_mergeTemplate,
            {{QStringLiteral("${question}"), question}, {QStringLiteral("${history}"), m_history}});
        const ModelReply rewritten = co_await callModel(merge);
        if (!self || cancel->isCancelled())
            co_return;
        if (rewritten.error) {
            appendError(*rewritten.error);
            co_return;
        }
        question = rewritten.text;
    }
    const Outcome outcome = co_await runSteps(question);
    // The flag is tested instead of the text, so a run that ended normally with an empty answer is
    // still recorded.
    if (!self || cancel->isCancelled() || !outcome.answered)
        co_return;
    qCDebug(lcAgent).noquote() << QStringLiteral("\n🍻最终答案：") + outcome.answer;
    // Stores the question as it was asked, after any rewriting. A pair reads "Q:question",
    // newline, "A:answer", newline, and the next merge prompt takes this text as it is.
    m_history
        += QStringLiteral("Q:") + question + u'\n' + QStringLiteral("A:") + outcome.answer + u'\n';
    Q_EMIT historyChanged();
}

} // namespace quillora
