#pragma once

#include <QObject>

namespace quillora {

// The cancel flag of one agent, shared with the operations it awaits: cancel() sets it once
// and tells whoever listens (a running search aborts its request).
class AgentCancellation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace quillora
