#include "chat/markdown_stream_parser.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>

namespace quillora {

namespace {

// One worker for every stream: one answer streams at a time, and one thread keeps the memory
// its parses free for the next one instead of in an allocator arena of each thread. A child of
// the application, which so waits for it before it goes.
QThreadPool &parsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Appends `fresh` to a store that only ever grows at its end. Storage that a stretch handed out
// still shares is never written again: the store then moves to storage of its own, keeping only
// what stands from `keepFrom` on, and gives how many characters it left out before. The old
// storage stays with the stretches, unchanged, until they go; a worker reading one sees no
// write. A full store that nothing shares grows with room for `growth` times what it keeps; a
// shared one is most likely shared again at the next append, so room would only be held.
qsizetype appendToStore(QString &store, qsizetype keepFrom, QStringView fresh, double growth)
{
    const bool shared = !store.isDetached();
    if (!shared && store.data_ptr().freeSpaceAtEnd() >= fresh.size()) {
        store.append(fresh);
        return 0;
    }
    const qsizetype kept = store.size() - keepFrom + fresh.size();
    QString grown;
    grown.reserve(shared ? kept : std::max<qsizetype>(qsizetype(double(kept) * growth), 256));
    grown.append(QStringView(store).sliced(keepFrom));
    grown.append(fresh);
    store = std::move(grown);
    return keepFrom;
}

} // namespace

void appendStreamed(QString &text, QStringView piece)
{
    const qsizetype needed = text.size() + piece.size();
    if (!text.isDetached()) {
        // Storage another copy holds is left as it is: the text moves to a copy that just
        // fits, as Qt copies a shared text with room (room a reserve kept would go along).
        QString copy(needed, Qt::Uninitialized);
        QChar *out = copy.data();
        std::copy_n(text.constData(), text.size(), out);
        std::copy_n(piece.data(), piece.size(), out + text.size());
        text = std::move(copy);
        return;
    }
    // Qt doubles a text with no room left: one nearing the threshold grows to it, one past it
    // by an eighth.
    if (2 * needed > kSteadyGrowthFrom && text.data_ptr().freeSpaceAtEnd() < piece.size())
        text.reserve(needed <= kSteadyGrowthFrom ? kSteadyGrowthFrom : needed + needed / 8);
    text.append(piece);
}

// What the worker tells once done, on the application's thread; a job keeps it alive.
struct MarkdownStreamParser::Notifier
{
    std::function<void()> ready; // read and changed on the window's thread only
};

MarkdownStreamParser::~MarkdownStreamParser()
{
    if (m_notifier)
        m_notifier->ready = nullptr;
}

void MarkdownStreamParser::setReadyHandler(std::function<void()> ready)
{
    if (!m_notifier)
        m_notifier = std::make_shared<Notifier>();
    m_notifier->ready = std::move(ready);
}

void MarkdownStreamParser::reset()
{
    // A window the worker still parses holds only its own copy of the text: its blocks are
    // left to nobody.
    m_job = {};
    m_text.clear();
    m_length = 0;
    m_parsed = false;
    m_final.clear();
    m_windowStart = 0;
    m_references = false;
    m_lastParsed = 0;
    m_contentLength = 0;
    m_content = MarkdownContent();
    m_fence = {};
    m_store = QString();
    m_storeStart = 0;
    m_lineStart = 0;
    m_lineState = markdown_detail::ReferenceLine::May;
}

// The whole earlier text is compared: a byte comparison costs little next to parsing, and a
// caller that changed the beginning must not get stale blocks.
bool MarkdownStreamParser::extendsPrevious(const QString &text) const
{
    return m_parsed && !m_text.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text);
}

// Segments are never changed once a content holds them, but by finish() into equal blocks: a
// segment that is not full yet is copied (at most kSegmentSize blocks) before it grows. Each is
// made as a list that may change, for finish().
void MarkdownStreamParser::appendFinal(MarkdownBlock block)
{
    if (m_final.isEmpty() || m_final.last()->size() == MarkdownContent::kSegmentSize) {
        m_final << std::make_shared<QList<MarkdownBlock>>(QList<MarkdownBlock> {std::move(block)});
        return;
    }
    // Reserved to the block: a copy that grows by itself keeps room for half as many again.
    QList<MarkdownBlock> grown;
    grown.reserve(m_final.last()->size() + 1);
    grown << *m_final.last() << std::move(block);
    m_final.last() = std::make_shared<QList<MarkdownBlock>>(std::move(grown));
}

bool MarkdownStreamParser::splitsCleanly(const QString &window, qsizetype cut,
    const QList<markdown_detail::ParsedBlock> &parsed, qsizetype keep)
{
    const QList<markdown_detail::ParsedBlock> before
        = markdown_detail::parseBlocks(window.first(cut));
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
    return parseFrom(text, extends ? previous : -1, false);
}

const MarkdownContent &MarkdownStreamParser::extend(const QString &text)
{
    const bool extends = m_parsed && text.size() >= m_length;
    const qsizetype previous = m_length;
    if (!extends)
        reset();
    m_text.clear();
    collect(false);
    // The worker still parses an earlier text: the next call gives it this one. A text the
    // content already stands for has nothing new to parse.
    if (m_job.valid() || (extends && text.size() == m_length && m_contentLength == m_length)) {
        m_lastParsed = 0;
        return m_content;
    }
    return parseFrom(text, extends ? previous : -1, true);
}

const MarkdownContent &MarkdownStreamParser::finish(const QString &text)
{
    // An appending caller whose last update saw the whole text gets the same blocks: parsing a
    // long last block once more would only cost its size again in time and memory.
    collect(true);
    const bool seen = m_parsed && m_text.isNull() && text.size() == m_length;
    if (!seen) {
        const bool extends = m_parsed && text.size() >= m_length;
        const qsizetype previous = m_length;
        if (!extends)
            reset();
        m_text.clear();
        parseFrom(text, extends ? previous : -1, false);
    }
    // The blocks of the content's segments take the text in place: the row keeps the content
    // it was handed last, which equals this one and holds the same segments, so its blocks
    // let go of their lines too, and no second set of a long answer's blocks is made.
    for (const MarkdownContent::Segment &segment : m_content.segments()) {
        // Every segment is made here as a list that may change (see appendFinal).
        for (MarkdownBlock &block : const_cast<QList<MarkdownBlock> &>(*segment))
            markdown_detail::shareText(block, text);
    }
    QList<MarkdownBlock> tail = m_content.tail();
    // The tail's blocks that became final are the last of the parser's own segments too,
    // their lines kept and checked there: taken from there, they need no HTML made again.
    qsizetype finals = 0;
    while (finals < tail.size() && tail[finals].sourceStart < m_windowStart)
        ++finals;
    for (qsizetype i = finals - 1, s = m_final.size() - 1; i >= 0 && s >= 0; --s) {
        const QList<MarkdownBlock> &segment = *m_final[s];
        for (qsizetype j = segment.size() - 1; j >= 0 && i >= 0; --j, --i) {
            const MarkdownBlock &kept = segment[j];
            if (kept.sourceStart == tail[i].sourceStart && kept.sourceLength == tail[i].sourceLength
                && !kept.sourceUtf8().isNull())
                tail[i] = kept;
        }
    }
    for (MarkdownBlock &block : tail)
        markdown_detail::shareText(block, text);
    MarkdownContent done(m_content.segments(), std::move(tail));
    const qsizetype parsed = seen ? 0 : m_lastParsed;
    reset();
    m_lastParsed = parsed;
    m_content = std::move(done);
    return m_content;
}

MarkdownStreamParser::WindowParse MarkdownStreamParser::parseWindow(
    const QString &window, bool shareText)
{
    WindowParse out;
    out.parsed = markdown_detail::parseBlocks(window, shareText);
    // Only the last line can still change, and it can reach back at most into the block before
    // the one it stands in; every block before those two is final. The cut is taken only when
    // the two sides parse on their own into the same blocks, so a wrong line number from the
    // parser can delay a cut but never corrupt the content.
    const QList<markdown_detail::ParsedBlock> &parsed = out.parsed;
    if (parsed.size() >= 3) {
        const qsizetype keep = parsed.size() - 2;
        const qsizetype cut = parsed[keep].startOffset;
        if (cut > parsed[keep - 1].startOffset && splitsCleanly(window, cut, parsed, keep)) {
            out.cut = cut;
            out.finals.reserve(keep);
            for (qsizetype i = 0; i < keep; ++i)
                out.finals << parsed[i].block;
            markdown_detail::keepLinesForHtml(out.finals, window);
        }
    }
    return out;
}

// The blocks of the window at windowStart, parsed from text `length` long: they stand for the
// text from now on.
void MarkdownStreamParser::take(WindowParse result, qsizetype windowStart, qsizetype length)
{
    // Blocks name their lines in the whole text, not in the window.
    QList<MarkdownBlock> tail;
    tail.reserve(result.parsed.size());
    for (const markdown_detail::ParsedBlock &p : result.parsed) {
        tail << p.block;
        tail.last().sourceStart += windowStart;
    }
    m_content = MarkdownContent(m_final, std::move(tail));
    m_contentLength = length;
    m_fence = {};
    for (MarkdownBlock &block : result.finals) {
        block.sourceStart += windowStart;
        // A final block keeps its code for good: a short one does not keep the storage it is a
        // stretch of too (the store, or an earlier text of the caller's).
        if (block.asWritten && 2 * block.code.size() < block.code.capacity())
            block.code = QStringView(block.code).toString();
        appendFinal(std::move(block));
    }
    m_windowStart = windowStart + result.cut;
}

void MarkdownStreamParser::collect(bool wait)
{
    if (!m_job.valid())
        return;
    if (!wait && m_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    take(m_job.get(), m_jobStart, m_jobLength);
}

QString MarkdownStreamParser::storedWindow(const QString &text, bool forWorker)
{
    const qsizetype length = text.size() - m_windowStart;
    if (!forWorker && sharesText(text, length)) {
        m_store = QString();
        return markdown_detail::sharedSlice(text, m_windowStart, length);
    }
    // The text before the window is no longer read: a store that holds much of it starts anew
    // when it next grows, and one from another window starts anew at once.
    if (m_store.isNull() || m_storeStart > m_windowStart
        || m_storeStart + m_store.size() < m_windowStart) {
        m_store = QString();
        m_storeStart = m_windowStart;
    }
    // Room for half as much again, so a growing window is copied a few times only.
    m_storeStart += appendToStore(m_store, m_windowStart - m_storeStart,
        QStringView(text).sliced(m_storeStart + m_store.size()), 1.5);
    return markdown_detail::sharedSlice(
        m_store, m_windowStart - m_storeStart, m_store.size() - (m_windowStart - m_storeStart));
}

// previousLength: how much of the text the last update saw, or -1 when it is all new.
// background: a long window may go to the worker.
const MarkdownContent &MarkdownStreamParser::parseFrom(
    const QString &text, qsizetype previousLength, bool background)
{
    // Where the previous text's last line starts, found again from the new text alone: a long
    // line would otherwise be walked back over at each update.
    const auto lastLineAfter = [&text](qsizetype scanFrom, qsizetype otherwise) {
        for (qsizetype i = text.size(); i > scanFrom; --i) {
            if (text[i - 1] == u'\n' || text[i - 1] == u'\r')
                return i;
        }
        return otherwise;
    };
    if (previousLength < 0) {
        m_references = markdown_detail::mayDefineReference(text);
        m_lineStart = lastLineAfter(0, 0);
        m_lineState = markdown_detail::referenceLine(QStringView(text).sliced(m_lineStart));
    } else if (!m_references) {
        // The line the previous text ended in may have grown into a definition, unless what it
        // held already rules that out whatever follows: then only the new text is read.
        const qsizetype from = std::max(m_lineStart, m_windowStart);
        const QStringView fresh = QStringView(text).sliced(previousLength);
        const qsizetype lineBreak = fresh.indexOf(u'\n') < 0 ? fresh.indexOf(u'\r')
            : fresh.indexOf(u'\r') < 0                       ? fresh.indexOf(u'\n')
                                       : std::min(fresh.indexOf(u'\n'), fresh.indexOf(u'\r'));
        const qsizetype lineEnd = lineBreak < 0 ? text.size() : previousLength + lineBreak;
        const bool sameLine = from == m_lineStart;
        bool settled = sameLine && m_lineState == markdown_detail::ReferenceLine::Never;
        if (sameLine && m_lineState == markdown_detail::ReferenceLine::OnlyMarkers) {
            settled = std::all_of(fresh.begin(), fresh.begin() + (lineEnd - previousLength),
                [](QChar c) { return c == u' ' || c == u'\t' || c == u'>'; });
        }
        m_references = markdown_detail::mayDefineReference(
            QStringView(text).sliced(settled ? lineEnd : from));
        const qsizetype lineStart = lastLineAfter(previousLength, from);
        if (lineStart != m_lineStart || !settled)
            m_lineState = markdown_detail::referenceLine(QStringView(text).sliced(lineStart));
        m_lineStart = lineStart;
    }
    m_length = text.size();
    m_parsed = true;

    if (m_references) {
        // A definition can turn text anywhere into a link: nothing is final any more.
        m_fence = {};
        m_final.clear();
        m_windowStart = 0;
        m_lastParsed = text.size();
        m_content = MarkdownContent::parse(text);
        m_contentLength = text.size();
        return m_content;
    }

    m_lastParsed = 0;
    if (previousLength >= 0 && m_contentLength <= text.size()) {
        if (!m_fence.checked)
            watchFence(QStringView(text).first(m_contentLength));
        if (m_fence.open && extendFence(text))
            return m_content;
    }

    // The window is read from the parser's own store: the caller appends to the text, so a
    // block sharing the text would make each append copy it whole.
    const qsizetype windowLength = text.size() - m_windowStart;
    m_lastParsed += windowLength;
    // What takes long is what cmark reads: lines too deep it reads only in part.
    if (background && windowLength > kBackgroundWindow
        && markdown_detail::readingLength(QStringView(text).sliced(m_windowStart))
            > kBackgroundWindow) {
        auto task = std::make_shared<std::packaged_task<WindowParse()>>(
            [window = storedWindow(text, true)] { return parseWindow(window, true); });
        m_job = task->get_future();
        m_jobStart = m_windowStart;
        m_jobLength = text.size();
        parsePool().start([task, notifier = m_notifier] {
            (*task)();
            if (notifier && QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [notifier] {
                        if (notifier->ready)
                            notifier->ready();
                    },
                    Qt::QueuedConnection);
            }
        });
        return m_content;
    }
    take(parseWindow(storedWindow(text, false), true), m_windowStart, text.size());
    return m_content;
}

namespace {

// A line that closes a fence of `length` markers: up to three spaces, the markers, blanks.
bool closesFence(QStringView line, QChar marker, qsizetype length)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    qsizetype run = 0;
    while (i < line.size() && line[i] == marker) {
        ++i;
        ++run;
    }
    if (run < length)
        return false;
    for (; i < line.size(); ++i) {
        if (line[i] != u' ' && line[i] != u'\t')
            return false;
    }
    return true;
}

// Where the text's last line starts, which more text may still change.
qsizetype lastLineStart(QStringView text)
{
    return text.lastIndexOf(u'\n') + 1;
}

// Where a block's lines end: before the text's last line break.
qsizetype linesEnd(QStringView text)
{
    return text.endsWith(u'\n') ? text.size() - 1 : text.size();
}

} // namespace

// Looks whether the content (of `text`) ends in an open fenced code block that no text after it
// can change but by extending or closing it: a top-level fence at the start of its line, with
// only line feeds in its lines. Taken only when the parser's own block is the one this reading
// gives, so any doubt leaves the block to be parsed as before.
void MarkdownStreamParser::watchFence(QStringView text)
{
    m_fence = {};
    m_fence.checked = true;
    const QList<MarkdownBlock> &tail = m_content.tail();
    if (tail.isEmpty() || m_windowStart > text.size())
        return;
    const MarkdownBlock &block = tail.last();
    if (block.kind != MarkdownBlock::Kind::CodeBlock || block.asWritten
        || block.storedHtml().isNull())
        return;
    const qsizetype start = block.sourceStart;
    if (start < m_windowStart || start >= text.size())
        return;
    const QChar marker = text[start];
    if (marker != u'`' && marker != u'~')
        return;
    qsizetype length = 0;
    while (start + length < text.size() && text[start + length] == marker)
        ++length;
    if (length < 3)
        return;
    const qsizetype lineBreak = text.indexOf(u'\n', start);
    const QStringView rest = text.sliced(start);
    if (rest.contains(u'\r') || rest.contains(QChar(0)))
        return;
    // An opening line still arriving may yet turn out no fence.
    if (lineBreak < 0)
        return;
    const qsizetype codeStart = lineBreak + 1;
    for (qsizetype at = codeStart; at < text.size();) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        if (closesFence(text.sliced(at, end - at), marker, length))
            return;
        at = end + 1;
    }
    const QStringView lines = text.sliced(codeStart);
    const bool broken = lines.isEmpty() || lines.endsWith(u'\n');
    if (block.code.size() != lines.size() + (broken ? 0 : 1) || !block.code.startsWith(lines)
        || (!broken && !block.code.endsWith(u'\n')) || block.sourceLength != linesEnd(text) - start)
        return;
    if (block.storedHtml() != markdown_detail::codeBlockHtml(block.language, block.code))
        return;
    m_fence.open = true;
    m_fence.marker = marker;
    m_fence.length = length;
    m_fence.codeStart = codeStart;
    m_fence.scanFrom = std::max(codeStart, lastLineStart(text));
    m_fence.block = block;
    m_fence.block.setStoredHtml(QByteArray());
    m_fence.block.htmlFromCode = true;
    m_fence.block.code = QString();
    // The tail also holds the blocks its parse made final, now in m_final.
    for (qsizetype i = 0; i + 1 < tail.size(); ++i) {
        if (tail[i].sourceStart >= m_windowStart)
            m_fence.before << tail[i];
    }
}

QString MarkdownStreamParser::fenceCode(const QString &text, qsizetype length)
{
    OpenFence &f = m_fence;
    if (sharesText(text, text.size() - f.codeStart)) {
        f.store = QString();
        return markdown_detail::sharedSlice(text, f.codeStart, length);
    }
    appendToStore(f.store, 0, text.sliced(f.codeStart + f.store.size()), 2);
    return markdown_detail::sharedSlice(f.store, 0, length);
}

// Reads the text on from the open fence: the block takes the new lines as code, or ends at its
// closing fence, the text after it parsed as a window of its own. False when the new text
// holds what this reading does not cover.
bool MarkdownStreamParser::extendFence(const QString &text)
{
    const QStringView all(text);
    // The last line as far as it was read before holds nothing of these and no line break: a
    // long line is read once, not again at each update. (A text ending in half a surrogate
    // pair was not read on.)
    const qsizetype from = std::max(m_fence.scanFrom, m_fence.readTo);
    const QStringView fresh = all.sliced(from);
    // Carriage returns and NULs the parser changes; half a surrogate pair it replaces.
    if (fresh.contains(u'\r') || fresh.contains(QChar(0)) || !fresh.isValidUtf16())
        return false;
    qsizetype closing = -1;
    qsizetype closingEnd = -1;
    for (qsizetype at = m_fence.scanFrom; at < text.size();) {
        qsizetype end = text.indexOf(u'\n', at == m_fence.scanFrom ? from : at);
        const bool broken = end >= 0;
        if (!broken)
            end = text.size();
        if (closesFence(all.sliced(at, end - at), m_fence.marker, m_fence.length)) {
            closing = at;
            closingEnd = end;
            break;
        }
        at = end + 1;
    }
    m_lastParsed = text.size() - m_fence.scanFrom;
    MarkdownBlock block = m_fence.block;
    const qsizetype start = block.sourceStart;
    if (closing < 0) {
        const qsizetype length = text.size() - m_fence.codeStart;
        block.code = fenceCode(text, length);
        block.codeLineOpen = length > 0 && !all.endsWith(u'\n');
        block.sourceLength = linesEnd(all) - start;
        // Counted for the new characters only: a long block grows by a chunk at a time.
        if (block.code.size() < m_fence.sized)
            m_fence.sized = m_fence.escapedSize = 0;
        m_fence.escapedSize
            += markdown_detail::escapedHtmlSize(QStringView(block.code).sliced(m_fence.sized));
        m_fence.sized = block.code.size();
        block.htmlLength = markdown_detail::codeBlockHtmlSize(block.language, {})
            + m_fence.escapedSize + (block.codeLineOpen ? 1 : 0);
        QList<MarkdownBlock> tail = m_fence.before;
        tail << std::move(block);
        m_content = MarkdownContent(m_final, std::move(tail));
        m_contentLength = text.size();
        if (const qsizetype lineBreak = fresh.lastIndexOf(u'\n'); lineBreak >= 0)
            m_fence.scanFrom = std::max(m_fence.scanFrom, from + lineBreak + 1);
        m_fence.readTo = text.size();
        return true;
    }
    block.code = fenceCode(text, closing - m_fence.codeStart);
    // A closed block keeps its code for good: a short one does not keep the store's room too.
    const qsizetype spare = block.code.capacity() - block.code.size();
    if (spare > block.code.size() && spare > 1024)
        block.code = QStringView(block.code).toString();
    block.sourceLength = closingEnd - start;
    block.htmlLength = markdown_detail::codeBlockHtmlSize(block.language, block.code);
    if (closingEnd >= text.size()) {
        // The fence ends the text for now; more on its line may make it code after all.
        QList<MarkdownBlock> tail = m_fence.before;
        tail << std::move(block);
        m_content = MarkdownContent(m_final, std::move(tail));
        m_contentLength = text.size();
        m_fence.scanFrom = closing;
        m_fence.readTo = text.size();
        return true;
    }
    // Closed: nothing after the fence can change it or the blocks before it.
    QList<MarkdownBlock> finals = m_fence.before;
    finals << std::move(block);
    markdown_detail::keepLinesForHtml(finals, all);
    for (MarkdownBlock &b : finals)
        appendFinal(std::move(b));
    m_fence = {};
    m_windowStart = closingEnd + 1;
    m_content = MarkdownContent(m_final, {});
    m_contentLength = m_windowStart;
    return false;
}

} // namespace quillora
