#include "markdown/code_highlighter.h"

#include "chat/markdown_content.h"
#include "markdown/highlight_engine.h"
#include "platform/native_module.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <mutex>

Q_LOGGING_CATEGORY(lcHighlight, "quillora.ui.highlight")

namespace quillora {

namespace {

constexpr char kGenericName[] = "quillora-generic.lang";

// Fence names people write that lang.map does not know.
const QHash<QString, QString> &aliases()
{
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

// source-highlight comes with the first code block; without it code shows as plain text.
HighlightEngine *highlightEngine()
{
    return native_module::load<HighlightEngine>("highlight", kGetHighlightEngine);
}

// Our generic definition lives in the resources; source-highlight reads files, so it is put
// into a private folder once per process.
const std::string &genericFolder()
{
    static QTemporaryDir dir;
    static std::string path;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile source(QStringLiteral(":/quillora/markdown/generic.lang"));
        QFile target(dir.filePath(QString::fromLatin1(kGenericName)));
        if (dir.isValid() && source.open(QIODevice::ReadOnly)
            && target.open(QIODevice::WriteOnly)) {
            target.write(source.readAll());
            path = dir.path().toStdString();
        } else {
            qCWarning(lcHighlight) << "cannot write the generic code definition";
        }
    });
    return path;
}

// The definition file for a fence's language, empty when nobody defines it.
std::string definitionFor(HighlightEngine &engine, const QString &language)
{
    QString name = language.trimmed().toLower();
    if (name.isEmpty())
        return {};
    name = aliases().value(name, name);
    return engine.definitionFor(name.toStdString());
}

} // namespace

std::optional<QColor> codeTokenColor(CodeToken token, bool dark)
{
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(r, g, b); };
    switch (token) {
    case CodeToken::Whitespace:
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
    case CodeToken::Plain:
    case CodeToken::Custom:
        break;
    }
    return dark ? rgb(1, 1, 1) : rgb(0, 0, 0);
}

struct CodeHighlighter::Private
{
    std::string file;
    std::unique_ptr<LineHighlighter> highlighter;

    // The runs of the lines last highlighted, which hold their text, so the code itself is
    // not kept once its job ends (a growing block's earlier code would stay with the
    // highlighter until its next job). A line too long to highlight keeps no run, only its
    // length and hash: the state after it is the same whatever it holds.
    struct Plain
    {
        qsizetype length = -1; // -1: the line was highlighted
        size_t hash = 0;
    };
    QList<CodeLine> lines;
    QList<Plain> plain;
    QList<qsizetype> starts; // where the lines start
    qsizetype fresh = 0;

    bool load(HighlightEngine &engine, const std::string &dir, const std::string &name)
    {
        highlighter = engine.load(dir, name);
        if (!highlighter)
            return false;
        file = name;
        return true;
    }

    // The line at `from`, `length` long, of `code`.
    CodeLine highlightLine(qsizetype index, const QString &code, qsizetype from, qsizetype length)
    {
        // Definitions' patterns take time that grows much faster than a line: a minified
        // script of one long line stays plain, its run sharing the code's own text. The
        // highlighter still steps over the line, as over an empty one, so the lines after it
        // keep their state.
        const bool tooLong = length > kMaxHighlightedLine;
        if (highlighter && !tooLong)
            return highlighter->highlightLine(index, code.sliced(from, length));
        if (highlighter)
            highlighter->highlightLine(index, QString());
        CodeLine line;
        if (length > 0)
            line.append({markdown_detail::sharedSlice(code, from, length), CodeToken::Plain});
        return line;
    }
};

CodeHighlighter::CodeHighlighter(const QString &language)
    : d(std::make_unique<Private>())
{
    HighlightEngine *engine = highlightEngine();
    if (!engine)
        return;
    const std::string file = definitionFor(*engine, language);
    const bool loaded = !file.empty() && d->load(*engine, engine->dataDir(), file);
    if (!loaded && !genericFolder().empty())
        d->load(*engine, genericFolder(), kGenericName);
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

namespace {

QList<qsizetype> startsOf(QStringView code)
{
    QList<qsizetype> starts;
    if (code.isEmpty())
        return starts;
    starts << 0;
    for (qsizetype i = code.indexOf(u'\n'); i >= 0; i = code.indexOf(u'\n', i + 1))
        starts << i + 1;
    return starts;
}

QStringView lineAt(QStringView code, const QList<qsizetype> &starts, qsizetype i)
{
    const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) - 1 : code.size();
    return code.sliced(starts.at(i), end - starts.at(i));
}

} // namespace

namespace {

// The runs cover the line exactly.
bool sameText(const CodeLine &runs, QStringView line)
{
    qsizetype at = 0;
    for (const CodeRun &run : runs) {
        if (run.text.size() > line.size() - at || line.sliced(at, run.text.size()) != run.text)
            return false;
        at += run.text.size();
    }
    return at == line.size();
}

} // namespace

QList<CodeLine> CodeHighlighter::highlight(const QString &text, qsizetype length)
{
    const QStringView code = QStringView(text).first(length);
    const QList<qsizetype> starts = startsOf(code);
    const auto unchanged = [&](qsizetype i) {
        const QStringView line = lineAt(code, starts, i);
        const Private::Plain &kept = d->plain.at(i);
        if (kept.length >= 0)
            return line.size() == kept.length && qHash(line) == kept.hash;
        return line.size() <= kMaxHighlightedLine && sameText(d->lines.at(i), line);
    };
    qsizetype same = 0;
    while (same < starts.size() && same < d->lines.size() && unchanged(same))
        ++same;
    d->lines.resize(same);
    d->plain.resize(same);
    d->fresh = starts.size() - same;
    for (qsizetype i = same; i < starts.size(); ++i) {
        const QStringView line = lineAt(code, starts, i);
        d->lines.append(d->highlightLine(i, text, starts.at(i), line.size()));
        d->plain.append(line.size() > kMaxHighlightedLine
                ? Private::Plain {line.size(), qHash(line)}
                : Private::Plain {});
    }
    // The lines too long to highlight are the code's own text: given out, not kept.
    QList<CodeLine> out = d->lines;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        if (d->plain.at(i).length < 0)
            continue;
        const qsizetype size = d->plain.at(i).length;
        out[i] = size > 0
            ? CodeLine {{markdown_detail::sharedSlice(text, starts.at(i), size), CodeToken::Plain}}
            : CodeLine {};
        d->lines[i] = CodeLine {};
    }
    d->starts = starts;
    return out;
}

QList<CodeLine> CodeHighlighter::lines() const
{
    return d->lines;
}

const QList<qsizetype> &CodeHighlighter::lineStarts() const
{
    return d->starts;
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
                text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
                text.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
                html += text;
                continue;
            }
            const QColor color = codeTokenColor(run.token, dark).value_or(QColor());
            html += QStringLiteral("<font color=\"%1\">%2</font>")
                        .arg(color.name(QColor::HexRgb), text);
        }
    }
    return html;
}

} // namespace quillora
