#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace quillora {

// What a piece of code is, kept with the text so a change of appearance re-colours a block
// without tokenising it again.
enum class CodeToken {
    Plain,
    Whitespace, // no colour of its own: it shows in the surrounding text colour
    Keyword,
    String,
    TypeName,
    Call,
    Number,
    Comment,
    Property,
    DotAccess,
    Preprocessor,
    Custom, // a definition's own element with no colour: drawn as plain text
};

struct CodeRun
{
    QString text;
    CodeToken token = CodeToken::Plain;
    friend bool operator==(const CodeRun &, const CodeRun &) = default;
};

// Lines longer than this are not tokenised: they show as plain text.
inline constexpr qsizetype kMaxHighlightedLine = 2000;

// One highlighted line, without its line break.
using CodeLine = QList<CodeRun>;

// The colour a token takes in the light or dark appearance; none for whitespace.
std::optional<QColor> codeTokenColor(CodeToken token, bool dark);

// Highlights code with GNU source-highlight, one line at a time. The definition is picked by the
// block's language through source-highlight's lang.map plus our aliases; a block without a
// language, or with one nobody defines, takes our small generic definition (strings, numbers,
// comments). The state after each line is kept, so when a block grows only the lines from the
// first changed one on are highlighted again.
class CodeHighlighter
{
public:
    explicit CodeHighlighter(const QString &language = {});
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;

    // The definition file in use ("python.lang", or the generic one's name).
    [[nodiscard]] QString definition() const;
    [[nodiscard]] static QString genericDefinition();

    // Highlights the whole code, reusing the lines that are unchanged since the last call.
    QList<CodeLine> highlight(const QString &code) { return highlight(code, code.size()); }
    // The same for the first `length` characters of `code`. A line too long to highlight is
    // one plain run of the code's own text, not a copy; the code is not kept after the call.
    QList<CodeLine> highlight(const QString &code, qsizetype length);
    // The lines of the last call as kept: a line too long to highlight has no run.
    [[nodiscard]] QList<CodeLine> lines() const;
    // Where the lines of the code last highlighted start.
    [[nodiscard]] const QList<qsizetype> &lineStarts() const;
    // How many lines the last call highlighted afresh.
    [[nodiscard]] qsizetype lastHighlightedLineCount() const;

    // Styled text for a Text item (the light markup that needs no text document): runs coloured
    // for the appearance, whitespace left uncoloured.
    [[nodiscard]] static QString toHtml(const QList<CodeLine> &lines, bool dark);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quillora
