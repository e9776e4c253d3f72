#pragma once

#include "agent/agent_cancellation.h"
#include "agent/auto_gpt_chunk_list_model.h"
#include "agent/tool.h"
#include "modelapi/client.h"
#include "modelapi/request_handler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace quillora {

// Answers one question with a reason-and-act loop over the chat model: the prompt grows by
// each reply and each tool's observation until a reply names no action. Every finished step
// is appended to `chunks`. A run also ends at a failed model call or after kMaxModelCalls
// calls (an error step, the empty answer) and at cancel() or destruction, after which nothing
// is appended or sent.
class AutoGPT : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by makeDefaultAutoGPT")
    Q_PROPERTY(quillora::AutoGPTChunkListModel *chunks READ chunkModel CONSTANT)
    Q_PROPERTY(QString history READ history NOTIFY historyChanged)

public:
    static constexpr int kMaxModelCalls = 10;
    using ClientFactory = std::function<Client()>;

    AutoGPT(QString promptTemplate, QString mergeTemplate, QObject *parent = nullptr);
    ~AutoGPT() override;

    [[nodiscard]] const QString &promptTemplate() const { return m_promptTemplate; }
    [[nodiscard]] const QString &mergeTemplate() const { return m_mergeTemplate; }
    [[nodiscard]] QMap<QString, Tool> &tools() { return m_tools; }
    [[nodiscard]] const QList<AutoGPTChunk> &chunks() const { return m_chunks.chunks(); }
    [[nodiscard]] AutoGPTChunkListModel *chunkModel() { return &m_chunks; }
    [[nodiscard]] const QString &history() const { return m_history; }

    // Each model call builds its client here; by default from the settings.
    void setClientFactory(ClientFactory factory) { m_clientFactory = std::move(factory); }

    // The final answer; the empty text when the run ended otherwise.
    virtual QCoro::Task<QString> run(QString question);
    // Asks the demo question (rewritten from the history first, when there is one) and adds
    // the answered pair to the history.
    virtual QCoro::Task<> runDemo();

    // Starts the demo once; later calls do nothing.
    Q_INVOKABLE void startDemo();
    // Aborts the running model call or search; the run appends nothing more.
    Q_INVOKABLE void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancel->isCancelled(); }

Q_SIGNALS:
    void historyChanged();

protected:
    void appendChunk(AutoGPTChunk chunk);

private:
    struct ModelReply
    {
        QString text;
        std::optional<QString> error;
    };
    struct Outcome
    {
        QString answer;
        bool answered = false;
    };

    // The step that ends a run without an answer.
    void appendError(const QString &message);
    QCoro::Task<ModelReply> callModel(QString prompt);
    QCoro::Task<Outcome> runSteps(QString question);
    [[nodiscard]] QString toolLines() const;

    QString m_promptTemplate;
    QString m_mergeTemplate;
    QMap<QString, Tool> m_tools;
    AutoGPTChunkListModel m_chunks;
    QString m_history;
    ClientFactory m_clientFactory;
    std::shared_ptr<AgentCancellation> m_cancel;
    StreamHandle m_stream;
    bool m_demoStarted = false;
};

// The demo question the screen asks and shows as its title.
[[nodiscard]] QString autoGPTDemoQuestion();
[[nodiscard]] QString autoGPTPromptTemplate();
[[nodiscard]] QString autoGPTMergeTemplate();

// The screen's agent: the reason-and-act template and the standalone-question template.
[[nodiscard]] AutoGPT *makeDefaultAutoGPT(QObject *parent = nullptr);

} // namespace quillora
