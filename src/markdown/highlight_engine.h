#pragma once

#include "markdown/code_highlighter.h"

#include <memory>
#include <string>

namespace quillora {

// What code highlighting takes from GNU source-highlight. It lives in a module of its own
// (libquillora_highlight.so, src/markdown/highlight), loaded with the first code block, so
// the program starts without source-highlight and Boost.Regex.

// One block's definition, with the state after each line it highlighted.
class LineHighlighter
{
public:
    virtual ~LineHighlighter() = default;
    // Highlights `text` as line `index` of the block, from the state after line index − 1 (the
    // start for 0); the states after later lines are forgotten.
    virtual CodeLine highlightLine(qsizetype index, const QString &text) = 0;
};

class HighlightEngine
{
public:
    virtual ~HighlightEngine() = default;
    // The definition file source-highlight's lang.map gives a fence name; empty when none.
    [[nodiscard]] virtual std::string definitionFor(const std::string &name) = 0;
    // Where source-highlight keeps its definitions.
    [[nodiscard]] virtual std::string dataDir() = 0;
    // Null (with a warning logged) when the definition does not load.
    [[nodiscard]] virtual std::unique_ptr<LineHighlighter> load(
        const std::string &folder, const std::string &file)
        = 0;
};

// The module's one entry point, answering an object that lives as long as the process.
inline constexpr char kGetHighlightEngine[] = "quilloraHighlightEngine";

} // namespace quillora
