/*
 * Turns source code into lines of token runs with source-highlight and renders such runs as HTML.
 * Construction settles on one definition: the fence language's own, else a generic one copied out
 * of the resources, else none, in which case lines become plain runs. A call to highlight()
 * compares the code with the lines of the previous call, restores the state saved after the last
 * unchanged line and tokenises from there on. While a line is tokenised, one formatter per element
 * appends its text to the line that a shared sink pointer names. Colours enter only in the HTML
 * step, so a change of appearance needs no new tokenising.
 */
#include "ui/markdown/code_highlighter.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <exception>
#include <mutex>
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

constexpr char kGenericName[] = "quillora-generic.lang";

// Fence names people write that lang.map does not know.
const QHash<QString, QString> &aliases()
{
    // Keys are lower case because definitionFor() lowers the name before it looks here. The lookup
    // happens once, so an alias must lead straight to a name lang.map knows, not to another alias.
    static const QHash<QString, QString> map {
        {QStringLiteral("ts"), QStringLiteral("javascript")},
        {QStringLiteral("typescript"), QStringLiteral("javascript")},
        {QStringLiteral("tsx"), QStringLiteral("javascript")},
        {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("c++"), QStringLiteral("cpp")},
        {QStringLiteral("objective-c"), QStringLiteral("c")},
        {QStringLiteral("shell"), QStringLiteral("sh")},
        {QStringLiteral("console"), QStringLiteral("sh")},
        {QStringLiteral("rust"), QStringLiteral("rs")},
        {QStringLiteral("golang"), QStringLiteral("go")},
        {QStringLiteral("py3"), QStringLiteral("python")},
        {QStringLiteral("kt"), QStringLiteral("java")},
        {QStringLiteral("kotlin"), QStringLiteral("java")},
    };
    return map;
}

// source-highlight's element names, as the token types we colour.
CodeToken tokenForElement(const std::string &element)
{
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
    // An element outside the table becomes Custom. It is painted like Plain, yet the two never
    // merge into one run, because runs are joined by token and not by colour.
    return map.value(QByteArray::fromStdString(element), CodeToken::Custom);
}

// Our generic definition lives in the resources; source-highlight reads files, so it is put
// into a private folder once per process.
const std::string &genericFolder()
{
    // Static, so the folder outlives every highlighter and is removed when the process ends
    // normally.
    static QTemporaryDir dir;
    static std::string path;
    static std::once_flag once;
    // A failure is not tried again: the path then stays empty for the rest of the process, which
    // the constructor reads as having no fallback.
    std::call_once(once, [] {
        QFile source(QStringLiteral(":/quillora/markdown/generic.lang"));
        QFile target(dir.filePath(QString::fromLatin1(kGenericName)));
        if (dir.isValid() && source.open(QIODevice::ReadOnly)
            && target.open(QIODevice::WriteOnly)) {
            // The write is buffered. The destructor of target flushes it as the lambda ends,
            // before a caller gets the path and opens the file.
            target.write(source.readAll());
            path = dir.path().toStdString();
        } else {
            qCWarning(lcHighlight) << "cannot write the generic code definition";
        }
    });
    return path;
}

// The definition file for a fence's language, empty when nobody defines it.
std::string definitionFor(const QString &language)
{
    QString name = language.trimmed().toLower();
    if (name.isEmpty())
        return {};
    // A fence marked " TS " has become "ts" by now, turns into "javascript" here, and lang.map
    // then gives the file for that name. Names without an alias go to lang.map unchanged.
    name = aliases().value(name, name);
    try {
        return srchilite::Instances::getLangMap()->getMappedFileName(name.toStdString());
    } catch (const std::exception &e) {
        // An unreadable map counts as an unknown language, so the block falls back to the generic
        // definition instead of the exception leaving the constructor.
        qCWarning(lcHighlight) << "cannot read the language map:" << e.what();
        return {};
    }
}

} // namespace

std::optional<QColor> codeTokenColor(CodeToken token, bool dark)
{
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(r, g, b); };
    switch (token) {
    case CodeToken::Whitespace:
        // Whitespace has no ink to colour. It is the one token without a value, so callers must
        // deal with it first.
        return std::nullopt;
    case CodeToken::Keyword:
        return dark ? rgb(0.948, 0.14, 0.547) : rgb(0.706, 0, 0.384);
    case CodeToken::String:
        return dark ? rgb(0.988, 0.273, 0.317) : rgb(0.729, 0, 0.067);
    case CodeToken::TypeName:
    case CodeToken::Call:
    case CodeToken::Property:
    case CodeToken::DotAccess:
        return dark ? rgb(0.584, 0.898, 0.361) : rgb(0.267, 0.537, 0.576);
    case CodeToken::Number:
        return dark ? rgb(0.587, 0.517, 0.974) : rgb(0, 0.043, 1);
    case CodeToken::Comment:
        return dark ? rgb(0.424, 0.475, 0.529) : rgb(0.336, 0.376, 0.42);
    case CodeToken::Preprocessor:
        return dark ? rgb(0.952, 0.526, 0.229) : rgb(0.431, 0.125, 0.051);
    // These leave the switch for the default below: white on dark, black on light.
    case CodeToken::Plain:
    case CodeToken::Custom:
        break;
    }
    return dark ? rgb(1, 1, 1) : rgb(0, 0, 0);
}

namespace {

// Receives one element's text from source-highlight and appends it to the line being built,
// whitespace as runs of its own.
class RunFormatter : public srchilite::Formatter
{
public:
    // The sink is a reference to the owner's pointer, not a copy of it, so one set of formatters
    // serves each new line as the owner repoints it. The owner must therefore stay at the same
    // address and outlive the formatters.
    RunFormatter(CodeToken token, CodeLine *&sink)
        : m_token(token)
        , m_sink(sink)
    {
    }

    void format(const std::string &s, const srchilite::FormatterParams *) override
    {
        // The sink is null except while a line is being tokenised; text arriving at another time
        // is dropped.
        if (!m_sink || s.empty())
            return;
        const QString text = QString::fromStdString(s);
        qsizetype start = 0;
        while (start < text.size()) {
            // Each pass takes the longest stretch that is all whitespace or all not. The comment
            // text "a  b" gives a Comment run "a", a Whitespace run of two spaces and a Comment
            // run "b".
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
        // Neighbouring elements that share a token become one run: a string followed by a
        // specialchar, both String, is stored as one. The caller has already checked the sink for
        // null.
        if (!m_sink->isEmpty() && m_sink->last().token == token)
            m_sink->last().text += text;
        else
            m_sink->append({text, token});
    }

    CodeToken m_token;
    CodeLine *&m_sink;
};

// What is needed to resume after a line, such as inside a comment that spans several. The stack is
// held by value, so later pushes and pops in the highlighter leave it as it was.
struct SavedState
{
    srchilite::HighlightStatePtr current;
    srchilite::HighlightStateStack stack;
};

} // namespace

struct CodeHighlighter::Private
{
    std::string folder;
    std::string file;
    std::unique_ptr<srchilite::SourceHighlighter> highlighter;
    // The highlighter gets only a raw pointer to this, so it must stay alive for as long as lines
    // are highlighted.
    std::unique_ptr<srchilite::FormatterManager> formatters;
    CodeLine *sink = nullptr;

    // Between calls this list, the runs and the states have the same length, and entry i of each
    // belongs to line i.
    QStringList texts; // the source lines last highlighted
    QList<CodeLine> lines; // their runs
    QList<SavedState> stateAfter; // the state after each line
    // How many lines the last highlight() call worked through; 0 when it only dropped lines from
    // the end.
    qsizetype fresh = 0;

    // The folder and file are set only on success, so an empty file name means that no definition
    // is loaded. On failure the highlighter is left alone and the caller can try another
    // definition.
    bool load(const std::string &dir, const std::string &name)
    {
        try {
            srchilite::HighlightStatePtr state
                = srchilite::Instances::getLangDefManager()->getHighlightState(dir, name);
            highlighter = std::make_unique<srchilite::SourceHighlighter>(state);
        } catch (const std::exception &e) {
            qCWarning(lcHighlight) << "cannot load code definition" << name.c_str() << e.what();
            return false;
        }
        folder = dir;
        file = name;
        return true;
    }

    // Needs a loaded highlighter. Elements not listed below go to the default formatter and come
    // out as Custom, so a new entry in tokenForElement() has an effect only if it is listed here
    // too.
    void setUpFormatters()
    {
        formatters = std::make_unique<srchilite::FormatterManager>(
            srchilite::FormatterPtr(new RunFormatter(CodeToken::Custom, sink)));
        for (const char *element : {"normal", "keyword", "string", "valquote", "regexp",
                 "specialchar", "type", "usertype", "classname", "function", "predef_func",
                 "number", "comment", "todo", "property", "key", "keyquote", "preproc"}) {
            formatters->addFormatter(
                element, srchilite::FormatterPtr(new RunFormatter(tokenForElement(element), sink)));
        }
        highlighter->setFormatterManager(formatters.get());
        highlighter->setOptimize(true);
    }

    // Puts the highlighter in the state it had just before the given line. That line may be at
    // most the number of saved states, since the state comes from the line above it.
    void restore(qsizetype line)
    {
        if (line == 0) {
            highlighter->setCurrentState(highlighter->getMainState());
            highlighter->clearStateStack();
            return;
        }
        const SavedState &saved = stateAfter.at(line - 1);
        highlighter->setCurrentState(saved.current);
        // Works on a fresh copy of the stack, because tokenising changes it and the saved one may
        // be needed again by a later call.
        highlighter->setStateStack(
            srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(saved.stack)));
    }

    CodeLine highlightLine(const QString &text)
    {
        CodeLine line;
        sink = &line;
        if (highlighter)
            highlighter->highlightParagraph(text.toStdString());
        else if (!text.isEmpty())
            line.append({text, CodeToken::Plain});
        // The line is a local, so the pointer must not outlast this call.
        sink = nullptr;
        return line;
    }
};

CodeHighlighter::CodeHighlighter(const QString &language)
    : d(std::make_unique<Private>())
{
    const std::string file = definitionFor(language);
    const bool loaded = !file.empty() && d->load(srchilite::Settings::retrieveDataDir(), file);
    // The temporary folder is made only when some language first needs the fallback. If this load
    // fails as well, the highlighter stays null and highlight() still returns usable lines.
    if (!loaded && !genericFolder().empty())
        d->load(genericFolder(), kGenericName);
    if (d->highlighter)
        d->setUpFormatters();
}

CodeHighlighter::~CodeHighlighter() = default;

QString CodeHighlighter::definition() const
{
    return QString::fromStdString(d->file);
}

QString CodeHighlighter::genericDefinition()
{
    return QString::fromLatin1(kGenericName);
}

const QList<CodeLine> &CodeHighlighter::highlight(const QString &code)
{
    // Splitting an empty string would give one empty line, so empty code is turned into no lines
    // at all.
    const QStringList texts = code.isEmpty() ? QStringList() : code.split(QLatin1Char('\n'));
    qsizetype same = 0;
    // Only a common beginning can be kept, as the state of a line depends on all lines before it.
    // Going from "a\nb" to "a\nbc\nd" keeps 1 line and tokenises 2.
    while (same < texts.size() && same < d->texts.size() && texts.at(same) == d->texts.at(same))
        ++same;
    d->lines.resize(same);
    d->stateAfter.resize(same);
    d->fresh = texts.size() - same;
    if (d->highlighter)
        d->restore(same);
    for (qsizetype i = same; i < texts.size(); ++i) {
        d->lines.append(d->highlightLine(texts.at(i)));
        SavedState saved;
        if (d->highlighter) {
            saved.current = d->highlighter->getCurrentState();
            if (d->highlighter->getStateStack())
                saved.stack = *d->highlighter->getStateStack();
        }
        // Appended even without a highlighter, so that the states stay in step with the lines.
        d->stateAfter.append(saved);
    }
    d->texts = texts;
    return d->lines;
}

const QList<CodeLine> &CodeHighlighter::lines() const
{
    return d->lines;
}

qsizetype CodeHighlighter::lastHighlightedLineCount() const
{
    return d->fresh;
}

QString CodeHighlighter::toHtml(const QList<CodeLine> &lines, bool dark)
{
    QString html;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            html += QLatin1String("<br>");
        for (const CodeRun &run : lines.at(i)) {
            QString text = run.text.toHtmlEscaped();
            if (run.token == CodeToken::Whitespace) {
                // Ordinary spaces would collapse in HTML and indentation would be lost. A tab
                // takes four, the same width HighlightedCode gives it in the plain text.
                text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
                text.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
                html += text;
                continue;
            }
            const QColor color = codeTokenColor(run.token, dark).value_or(QColor());
            // The two-argument arg() fills both places in one pass, so a "%1" in the code itself
            // is not taken for a placeholder.
            html += QStringLiteral("<font color=\"%1\">%2</font>").arg(color.name(QColor::HexRgb), text);
        }
    }
    return html;
}

} // namespace quillora
