/*
 * Switches on one debug category and swaps Qt's process-wide message handler for one that appends
 * to a string list, so a test can search what was logged between construction and destruction.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Collects every log line of the agent (debug included) while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillora.agent.debug=true"));
        s_current = this;
        // Installed last, so s_current is already set when the first message arrives; the handler
        // it replaces is kept for the destructor.
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;

    [[nodiscard]] bool anyContains(const QString &text) const
    {
        for (const QString &line : lines)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->lines << message;
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};
