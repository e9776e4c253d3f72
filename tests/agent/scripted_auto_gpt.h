#pragma once

#include "agent/auto_gpt.h"

#include <QVariantMap>

// An agent whose steps the test hands it; its demo does nothing but count.
class ScriptedAutoGPT : public quillora::AutoGPT
{
    Q_OBJECT
    Q_PROPERTY(int demoStarts READ demoStarts NOTIFY demoStartsChanged)
    Q_PROPERTY(bool cancelled READ isCancelled CONSTANT)

public:
    explicit ScriptedAutoGPT(QObject *parent = nullptr)
        : AutoGPT({}, {}, parent)
    {
    }

    QCoro::Task<> runDemo() override
    {
        ++m_demoStarts;
        Q_EMIT demoStartsChanged();
        co_return;
    }

    [[nodiscard]] int demoStarts() const { return m_demoStarts; }

    // One step from a map of its present texts ("thought", "action", "action_input",
    // "observation", "final_answer", "error").
    Q_INVOKABLE void push(const QVariantMap &texts)
    {
        quillora::AutoGPTChunk chunk;
        auto text = [&](const char *key) -> std::optional<QString> {
            const QString name = QString::fromLatin1(key);
            return texts.contains(name) ? std::optional<QString>(texts.value(name).toString())
                                        : std::nullopt;
        };
        chunk.thought = text("thought");
        chunk.action = text("action");
        chunk.action_input = text("action_input");
        chunk.observation = text("observation");
        chunk.final_answer = text("final_answer");
        chunk.error = text("error");
        appendChunk(std::move(chunk));
    }

Q_SIGNALS:
    void demoStartsChanged();

private:
    int m_demoStarts = 0;
};
