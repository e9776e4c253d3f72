#pragma once

#include "chat/markdown_content.h"

namespace quillora {

// Parses an answer while it streams in. Each update is given the whole text so far; when it
// extends the text of the previous update, the blocks that no further text can change are kept
// and only the last two top-level blocks are parsed again, so one chunk costs the size of the
// answer's tail, not of the answer. Any other text is parsed whole. The result always equals
// MarkdownContent::parse of the same text.
class MarkdownStreamParser
{
public:
    const MarkdownContent &update(const QString &text);
    // The same for a caller that only ever appends to the text it gives: the earlier text is
    // taken as unchanged, so the parser neither compares nor keeps it (keeping it would make
    // the caller's next append copy the whole answer).
    const MarkdownContent &extend(const QString &text);
    // The last update of a complete answer, whose text must not change from now on: its
    // blocks share the text and make their HTML when asked (MarkdownContent::withHtmlOnDemand),
    // and the parser lets go of what it kept, so the HTML of the blocks is freed.
    const MarkdownContent &finish(const QString &text);
    [[nodiscard]] const MarkdownContent &content() const { return m_content; }
    void reset();

    // Characters parsed by the last update or finish (for tests and measurements).
    [[nodiscard]] qsizetype lastParsedLength() const { return m_lastParsed; }

private:
    [[nodiscard]] bool extendsPrevious(const QString &text) const;
    const MarkdownContent &parseFrom(const QString &text, qsizetype previousLength);
    void appendFinal(MarkdownBlock block);
    [[nodiscard]] static bool splitsCleanly(const QString &window, qsizetype cut,
                                            const QList<markdown_detail::ParsedBlock> &parsed,
                                            qsizetype keep);

    QString m_text; // the previous text, kept by update() only
    qsizetype m_length = 0;
    bool m_parsed = false;
    QList<MarkdownContent::Segment> m_final; // blocks before m_windowStart
    qsizetype m_windowStart = 0;
    bool m_references = false; // a reference definition was seen: every update parses whole
    qsizetype m_lastParsed = 0;
    MarkdownContent m_content;
};

} // namespace quillora
