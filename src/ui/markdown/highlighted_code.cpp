/*
 * Puts off tokenising a code block until its HTML is wanted. New code or a new language prepares
 * the plain text and marks the HTML stale; it is then rebuilt at once if the block is shown,
 * otherwise at the first read. The highlighter survives changes of code, so it can resume at the
 * first changed line.
 */
#include "ui/markdown/highlighted_code.h"

namespace quillora {

HighlightedCode::HighlightedCode(QObject *parent)
    : QObject(parent)
{
}

HighlightedCode::~HighlightedCode() = default;

void HighlightedCode::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged();
    rehighlight();
}

void HighlightedCode::setLanguage(const QString &language)
{
    if (language == m_language && m_highlighter)
        return;
    m_language = language;
    // A highlighter is bound to the definition it was made with, so a new language needs a new
    // one, which starts from the first line.
    m_highlighter.reset();
    emit languageChanged();
    rehighlight();
}

void HighlightedCode::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    recolour();
}

void HighlightedCode::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    // The text property switches between plain and styled here, and htmlChanged is its notify
    // signal.
    if (m_complete)
        emit htmlChanged();
}

void HighlightedCode::componentComplete()
{
    m_complete = true;
    rehighlight();
}

QString HighlightedCode::html() const
{
    ensureHighlighted();
    return m_html;
}

int HighlightedCode::highlightedLines() const
{
    ensureHighlighted();
    return m_highlightedLines;
}

void HighlightedCode::rehighlight()
{
    if (!m_complete)
        return;
    // The fence's closing line break is not a line of code. Tabs as the styled text draws them.
    QString code = m_code;
    if (code.endsWith(u'\n'))
        code.chop(1);
    m_plain = code.replace(u'\t', QLatin1String("    "));
    m_stale = true;
    if (m_shown)
        ensureHighlighted();
    emit htmlChanged();
}

void HighlightedCode::ensureHighlighted() const
{
    if (!m_stale)
        return;
    m_stale = false;
    if (!m_highlighter)
        m_highlighter = std::make_unique<CodeHighlighter>(m_language);
    QString code = m_code;
    if (code.endsWith(u'\n'))
        code.chop(1);
    m_highlighter->highlight(code);
    // Adds up over all passes, so code that grows by one line adds 1 and not its whole length.
    m_highlightedLines += int(m_highlighter->lastHighlightedLineCount());
    m_html = CodeHighlighter::toHtml(m_highlighter->lines(), m_dark);
}

void HighlightedCode::recolour()
{
    // Code not highlighted yet takes its colours when it is.
    if (!m_complete || !m_highlighter || m_stale)
        return;
    m_html = CodeHighlighter::toHtml(m_highlighter->lines(), m_dark);
    emit htmlChanged();
}

} // namespace quillora
