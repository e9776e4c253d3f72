#include "chat/markdown_stream_parser.h"

namespace quillora {

void MarkdownStreamParser::reset()
{
    m_text.clear();
    m_length = 0;
    m_parsed = false;
    m_final.clear();
    m_windowStart = 0;
    m_references = false;
    m_lastParsed = 0;
    m_content = MarkdownContent();
}

// The whole earlier text is compared: a byte comparison costs little next to parsing, and a
// caller that changed the beginning must not get stale blocks.
bool MarkdownStreamParser::extendsPrevious(const QString &text) const
{
    return m_parsed && !m_text.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text);
}

// Segments are never changed once a content holds them: a segment that is not full yet is
// copied (at most kSegmentSize blocks) before it grows.
void MarkdownStreamParser::appendFinal(MarkdownBlock block)
{
    if (m_final.isEmpty() || m_final.last()->size() == MarkdownContent::kSegmentSize) {
        m_final << std::make_shared<const QList<MarkdownBlock>>(QList<MarkdownBlock>{std::move(block)});
        return;
    }
    // Reserved to the block: a copy that grows by itself keeps room for half as many again.
    QList<MarkdownBlock> grown;
    grown.reserve(m_final.last()->size() + 1);
    grown << *m_final.last() << std::move(block);
    m_final.last() = std::make_shared<const QList<MarkdownBlock>>(std::move(grown));
}

bool MarkdownStreamParser::splitsCleanly(const QString &window, qsizetype cut,
                                         const QList<markdown_detail::ParsedBlock> &parsed,
                                         qsizetype keep)
{
    const QList<markdown_detail::ParsedBlock> before = markdown_detail::parseBlocks(window.first(cut));
    if (before.size() != keep)
        return false;
    for (qsizetype i = 0; i < keep; ++i) {
        if (!(before[i].block == parsed[i].block))
            return false;
    }
    QList<markdown_detail::ParsedBlock> after = markdown_detail::parseBlocks(window.sliced(cut));
    if (after.size() != parsed.size() - keep)
        return false;
    for (qsizetype i = 0; i < after.size(); ++i) {
        after[i].block.sourceStart += cut;
        if (!(after[i].block == parsed[keep + i].block))
            return false;
    }
    return true;
}

const MarkdownContent &MarkdownStreamParser::update(const QString &text)
{
    const bool extends = extendsPrevious(text);
    const qsizetype previous = m_length;
    if (!extends)
        reset();
    m_text = text;
    return parseFrom(text, extends ? previous : -1);
}

const MarkdownContent &MarkdownStreamParser::extend(const QString &text)
{
    const bool extends = m_parsed && text.size() >= m_length;
    const qsizetype previous = m_length;
    if (!extends)
        reset();
    m_text.clear();
    return parseFrom(text, extends ? previous : -1);
}

const MarkdownContent &MarkdownStreamParser::finish(const QString &text)
{
    // An appending caller whose last update saw the whole text gets the same blocks: parsing a
    // long last block once more would only cost its size again in time and memory.
    const bool seen = m_parsed && m_text.isNull() && text.size() == m_length;
    MarkdownContent done = (seen ? m_content : extend(text)).withHtmlOnDemand(text);
    const qsizetype parsed = seen ? 0 : m_lastParsed;
    reset();
    m_lastParsed = parsed;
    m_content = std::move(done);
    return m_content;
}

// previousLength: how much of the text the last update saw, or -1 when it is all new.
const MarkdownContent &MarkdownStreamParser::parseFrom(const QString &text, qsizetype previousLength)
{
    if (previousLength < 0) {
        m_references = markdown_detail::mayDefineReference(text);
    } else if (!m_references) {
        // The line the previous text ended in may have grown into a definition.
        qsizetype from = previousLength;
        while (from > m_windowStart && text[from - 1] != u'\n' && text[from - 1] != u'\r')
            --from;
        m_references = markdown_detail::mayDefineReference(QStringView(text).sliced(from));
    }
    m_length = text.size();
    m_parsed = true;

    if (m_references) {
        // A definition can turn text anywhere into a link: nothing is final any more.
        m_final.clear();
        m_windowStart = 0;
        m_lastParsed = text.size();
        m_content = MarkdownContent::parse(text);
        return m_content;
    }

    // A window from the start is the text itself: a copy would hold a long block twice.
    const QString window = m_windowStart == 0 ? text : text.sliced(m_windowStart);
    m_lastParsed = window.size();
    QList<markdown_detail::ParsedBlock> parsed = markdown_detail::parseBlocks(window);

    // Blocks name their lines in the whole text, not in the window.
    QList<MarkdownBlock> tail;
    tail.reserve(parsed.size());
    for (const markdown_detail::ParsedBlock &p : parsed) {
        tail << p.block;
        tail.last().sourceStart += m_windowStart;
    }
    m_content = MarkdownContent(m_final, std::move(tail));

    // Only the last line can still change, and it can reach back at most into the block before
    // the one it stands in; every block before those two is final. The cut is taken only when
    // the two sides parse on their own into the same blocks, so a wrong line number from the
    // parser can delay a cut but never corrupt the content.
    if (parsed.size() >= 3) {
        const qsizetype keep = parsed.size() - 2;
        const qsizetype cut = parsed[keep].startOffset;
        if (cut > parsed[keep - 1].startOffset && splitsCleanly(window, cut, parsed, keep)) {
            for (qsizetype i = 0; i < keep; ++i) {
                MarkdownBlock &block = parsed[i].block;
                block.sourceStart += m_windowStart;
                markdown_detail::keepLinesForHtml(block, QStringView(text).mid(block.sourceStart, block.sourceLength));
                appendFinal(std::move(block));
            }
            m_windowStart += cut;
        }
    }
    return m_content;
}

} // namespace quillora
