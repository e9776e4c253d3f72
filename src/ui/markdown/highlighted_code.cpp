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

void HighlightedCode::componentComplete()
{
    m_complete = true;
    rehighlight();
}

void HighlightedCode::rehighlight()
{
    if (!m_complete)
        return;
    if (!m_highlighter)
        m_highlighter = std::make_unique<CodeHighlighter>(m_language);
    // The fence's closing line break is not a line of code.
    QString code = m_code;
    if (code.endsWith(u'\n'))
        code.chop(1);
    m_highlighter->highlight(code);
    m_highlightedLines += int(m_highlighter->lastHighlightedLineCount());
    recolour();
}

void HighlightedCode::recolour()
{
    if (!m_complete || !m_highlighter)
        return;
    m_html = CodeHighlighter::toHtml(m_highlighter->lines(), m_dark);
    emit htmlChanged();
}

} // namespace quillora
