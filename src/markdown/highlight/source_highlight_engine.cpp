/*
 * Turns lines of code into coloured runs with source-highlight, behind the interface the rest of
 * the program loads as a module. The engine finds and loads a definition, and each loaded
 * definition gives a line highlighter with state of its own. For a line, the highlighter points a
 * shared sink at a fresh result, and the formatters, one per element name, append their text there
 * as source-highlight calls them. The state reached after each line is saved, so highlighting can
 * resume at an earlier line without going through the lines before it.
 */
#include "markdown/highlight_engine.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <exception>
#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/instances.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

Q_LOGGING_CATEGORY(lcHighlight, "quillora.ui.highlight")

namespace quillora {

namespace {

// source-highlight's element names, as the token types we colour.
CodeToken tokenForElement(const std::string &element)
{
    // An element name not listed here becomes Custom, which is drawn as plain text.
    static const QHash<QByteArray, CodeToken> map {
        {"normal", CodeToken::Plain},
        {"keyword", CodeToken::Keyword},
        {"string", CodeToken::String},
        {"valquote", CodeToken::String},
        {"regexp", CodeToken::String},
        {"specialchar", CodeToken::String},
        {"type", CodeToken::TypeName},
        {"usertype", CodeToken::TypeName},
        {"classname", CodeToken::TypeName},
        {"function", CodeToken::Call},
        {"predef_func", CodeToken::Call},
        {"number", CodeToken::Number},
        {"comment", CodeToken::Comment},
        {"todo", CodeToken::Comment},
        {"property", CodeToken::Property},
        {"key", CodeToken::Property},
        {"keyquote", CodeToken::Property},
        {"preproc", CodeToken::Preprocessor},
    };
    return map.value(QByteArray::fromStdString(element), CodeToken::Custom);
}

// Receives one element's text from source-highlight and appends it to the line being built,
// whitespace as runs of its own.
class RunFormatter : public srchilite::Formatter
{
public:
    // The sink is held as a reference to the highlighter's pointer, not as a copy of it, so one
    // assignment there redirects every formatter to the next line.
    RunFormatter(CodeToken token, CodeLine *&sink)
        : m_token(token)
        , m_sink(sink)
    {
    }

    void format(const std::string &s, const srchilite::FormatterParams *) override
    {
        if (!m_sink || s.empty())
            return;
        // The text is cut where whitespace begins or ends: "int x" from a keyword element gives a
        // Keyword run "int", a Whitespace run " " and a Keyword run "x".
        const QString text = QString::fromStdString(s);
        qsizetype start = 0;
        while (start < text.size()) {
            const bool space = text.at(start).isSpace();
            qsizetype end = start + 1;
            while (end < text.size() && text.at(end).isSpace() == space)
                ++end;
            append(text.mid(start, end - start), space ? CodeToken::Whitespace : m_token);
            start = end;
        }
    }

private:
    void append(const QString &text, CodeToken token)
    {
        // Neighbouring pieces with the same token join into one run even when they come from
        // different elements, as "string" followed by "specialchar" does.
        if (!m_sink->isEmpty() && m_sink->last().token == token)
            m_sink->last().text += text;
        else
            m_sink->append({text, token});
    }

    CodeToken m_token;
    CodeLine *&m_sink;
};

// Where highlighting stands between two lines. The stack is held by value, so later lines that
// enter or leave nested states cannot change a saved one.
struct SavedState
{
    srchilite::HighlightStatePtr current;
    srchilite::HighlightStateStack stack;
};

class SourceLineHighlighter final : public LineHighlighter
{
public:
    explicit SourceLineHighlighter(srchilite::HighlightStatePtr state)
        : m_highlighter(state)
    {
        m_formatters = std::make_unique<srchilite::FormatterManager>(
            srchilite::FormatterPtr(new RunFormatter(CodeToken::Custom, m_sink)));
        // These names must match the keys in tokenForElement: a name missing here goes to the
        // default formatter above and comes out as Custom, whatever the map says.
        for (const char *element : {"normal", "keyword", "string", "valquote", "regexp",
                 "specialchar", "type", "usertype", "classname", "function", "predef_func",
                 "number", "comment", "todo", "property", "key", "keyquote", "preproc"}) {
            m_formatters->addFormatter(element,
                srchilite::FormatterPtr(new RunFormatter(tokenForElement(element), m_sink)));
        }
        m_highlighter.setFormatterManager(m_formatters.get());
        m_highlighter.setOptimize(true);
    }

    CodeLine highlightLine(qsizetype index, const QString &text) override
    {
        // Lines asked for in order go on from the live state. A jump, and the first call, since
        // m_next starts at -1, go through restore.
        if (index != m_next)
            restore(index);
        CodeLine line;
        m_sink = &line;
        try {
            m_highlighter.highlightParagraph(text.toStdString());
        } catch (const std::exception &e) {
            // Boost.Regex gives up on a line whose matching grows too costly: the line shows
            // plain, and the next starts from the state before it.
            qCDebug(lcHighlight) << "a line stays plain:" << e.what();
            // What the highlighter holds back of the line goes with it (an empty line lets it
            // go), then its state is that before the line.
            CodeLine dropped;
            m_sink = &dropped;
            m_highlighter.highlightParagraph(std::string());
            restore(index);
            line.clear();
            if (!text.isEmpty())
                line.append({text, CodeToken::Plain});
        }
        m_sink = nullptr;
        SavedState saved;
        saved.current = m_highlighter.getCurrentState();
        if (m_highlighter.getStateStack())
            saved.stack = *m_highlighter.getStateStack();
        // The list holds exactly `index` entries at this point, so the new state lands at position
        // `index`.
        m_stateAfter.append(saved);
        m_next = index + 1;
        return line;
    }

private:
    void restore(qsizetype line)
    {
        m_stateAfter.resize(line);
        if (line == 0) {
            m_highlighter.setCurrentState(m_highlighter.getMainState());
            m_highlighter.clearStateStack();
        } else {
            const SavedState &saved = m_stateAfter.at(line - 1);
            m_highlighter.setCurrentState(saved.current);
            // The highlighter gets its own copy of the stack, because it changes the stack while
            // it works and the saved one may be needed again.
            m_highlighter.setStateStack(
                srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(saved.stack)));
        }
    }

    srchilite::SourceHighlighter m_highlighter;
    std::unique_ptr<srchilite::FormatterManager> m_formatters;
    CodeLine *m_sink = nullptr;
    QList<SavedState> m_stateAfter; // the state after each line
    qsizetype m_next = -1; // the line the highlighter's state is at; none at first
};

class SourceHighlightEngine final : public HighlightEngine
{
public:
    std::string definitionFor(const std::string &name) override
    {
        try {
            return srchilite::Instances::getLangMap()->getMappedFileName(name);
        } catch (const std::exception &e) {
            qCWarning(lcHighlight) << "cannot read the language map:" << e.what();
            return {};
        }
    }

    std::string dataDir() override { return srchilite::Settings::retrieveDataDir(); }

    std::unique_ptr<LineHighlighter> load(
        const std::string &folder, const std::string &file) override
    {
        // The definition is read while the argument is built, so the try covers parsing as well as
        // construction.
        try {
            return std::make_unique<SourceLineHighlighter>(
                srchilite::Instances::getLangDefManager()->getHighlightState(folder, file));
        } catch (const std::exception &e) {
            qCWarning(lcHighlight) << "cannot load code definition" << file.c_str() << e.what();
            return nullptr;
        }
    }
};

} // namespace

} // namespace quillora

// C linkage keeps the exported name equal to kGetHighlightEngine, by which the module's entry
// point is looked up. The engine is built on the first call and is not the caller's to delete.
extern "C" Q_DECL_EXPORT quillora::HighlightEngine *quilloraHighlightEngine()
{
    static quillora::SourceHighlightEngine engine;
    return &engine;
}
