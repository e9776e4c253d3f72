#include "markdown/highlighted_code.h"

#include <QCoreApplication>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <mutex>

namespace quillora {

namespace {

// A chunk holds this many shown lines at most, and a shown line this many characters: a
// line longer than that is cut into several, so no item ever lays out a line without end.
constexpr qsizetype kChunkLines = 40;
constexpr qsizetype kChunkCharacters = 4000;
constexpr qsizetype kSegmentLength = 1000;
// A line too long to highlight shows plain, cut to about the window's width instead: scrolled
// sideways, every shown line of it in sight would be laid out whole, ten times what is seen.
constexpr qsizetype kPlainSegmentLength = 100;

qsizetype cells(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x2e80 && !c.isLowSurrogate() ? 2 : c.isLowSurrogate() ? 0 : 1;
    return n;
}

// One worker for all blocks: the highlighter's definitions are loaded into shared state.
QThreadPool &highlightPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QList<qsizetype> lineStarts(QStringView code)
{
    QList<qsizetype> starts;
    if (code.isEmpty())
        return starts;
    starts << 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == u'\n')
            starts << i + 1;
    }
    return starts;
}

QStringView lineOf(QStringView code, const QList<qsizetype> &starts, qsizetype line)
{
    const qsizetype from = starts.at(line);
    const qsizetype to = line + 1 < starts.size() ? starts.at(line + 1) - 1 : code.size();
    return code.sliced(from, to - from);
}

} // namespace

void CodeChunkModel::setCode(const QString &text, qsizetype length, bool grown)
{
    const QString oldCode = m_code;
    const QStringView old = QStringView(oldCode).first(m_length);
    const QStringView code = QStringView(text).first(length);
    // Code that grew at its end keeps the lines before its last one, and the chunks before
    // the one that last line's cut starts in: only those are cut again, so a streamed block
    // costs what arrives, not all it holds.
    const bool grew = grown && !m_chunks.isEmpty() && code.size() >= old.size();
    qsizetype from = 0; // the first chunk cut again
    if (grew) {
        const qsizetype last = m_starts.size() - 1;
        from = m_chunks.size() - 1;
        // A line short enough to highlight is cut in longer stretches than one too long to:
        // grown past that, all of it is cut again, from a chunk that begins with an earlier
        // line, whose end its new, shorter first stretch can move.
        if (old.size() - m_starts.at(last) <= kMaxHighlightedLine) {
            while (from > 0 && m_chunks.at(from).segments.first().line == last)
                --from;
        }
        for (qsizetype i = old.size(); i < code.size(); ++i) {
            if (code[i] == u'\n')
                m_starts << i + 1;
        }
    } else {
        m_starts = quillora::lineStarts(code);
    }

    QList<Chunk> chunks; // the chunks from `from` on
    Chunk chunk;
    qsizetype characters = 0;
    qsizetype columns = 0;
    qsizetype shownLines = 0;
    qsizetype line = 0;
    qsizetype at = 0; // where in its line the cut starts
    if (from > 0) {
        const Chunk &before = m_chunks.at(from - 1);
        shownLines = before.firstLine + before.segments.size();
        columns = before.columnsThrough;
    }
    if (grew) {
        const Segment &first = m_chunks.at(from).segments.first();
        line = first.line;
        at = first.start - m_starts.at(line);
    }
    const auto close = [&] {
        if (!chunk.segments.isEmpty()) {
            chunk.columnsThrough = columns;
            chunks << std::exchange(chunk, Chunk {});
        }
        characters = 0;
    };
    for (; line < m_starts.size(); ++line, at = 0) {
        const QStringView text = lineOf(code, m_starts, line);
        const qsizetype step
            = text.size() > kMaxHighlightedLine ? kPlainSegmentLength : kSegmentLength;
        do {
            const qsizetype length = std::min(step, text.size() - at);
            if (chunk.segments.size() >= kChunkLines || characters + length > kChunkCharacters)
                close();
            if (chunk.segments.isEmpty())
                chunk.firstLine = shownLines;
            chunk.segments << Segment {line, m_starts.at(line) + at, length};
            characters += length + 1;
            columns = std::max(columns, cells(text.sliced(at, length)));
            ++shownLines;
            ++m_cutLines;
            at += length;
        } while (at < text.size());
    }
    close();

    // Chunks that show the same text keep their rows and items.
    const auto same = [&](const Chunk &a, const Chunk &b) {
        if (a.segments.size() != b.segments.size())
            return false;
        for (qsizetype i = 0; i < a.segments.size(); ++i) {
            const Segment &x = a.segments.at(i);
            const Segment &y = b.segments.at(i);
            if (x.length != y.length
                || QStringView(oldCode).sliced(x.start, x.length)
                    != QStringView(code).sliced(y.start, y.length))
                return false;
        }
        return true;
    };
    m_code = text;
    m_length = length;
    m_lineCount = shownLines;
    m_columns = columns;
    const qsizetype count = from + chunks.size();
    const qsizetype common = std::min(m_chunks.size(), count);
    qsizetype kept = from;
    while (kept < common && same(m_chunks.at(kept), chunks.at(kept - from)))
        ++kept;
    for (qsizetype i = from; i < common; ++i) {
        chunks[i - from].revision = m_chunks.at(i).revision + (i >= kept ? 1 : 0);
        m_chunks[i] = chunks.at(i - from);
    }
    if (kept < common)
        emit dataChanged(index(int(kept)), index(int(common - 1)));
    if (count > m_chunks.size()) {
        beginInsertRows({}, int(m_chunks.size()), int(count - 1));
        m_chunks.append(chunks.sliced(m_chunks.size() - from));
        endInsertRows();
    } else if (count < m_chunks.size()) {
        beginRemoveRows({}, int(count), int(m_chunks.size() - 1));
        m_chunks.resize(count);
        endRemoveRows();
    }
}

QString CodeChunkModel::text(int row) const
{
    QString out;
    const QList<Segment> &segments = m_chunks.at(row).segments;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += u'\n';
        out += QStringView(m_code).sliced(segments.at(i).start, segments.at(i).length);
    }
    return out;
}

namespace {

// The offset in `source` of what shows at `shown`, each tab showing as four spaces: within a
// tab, the offset before it, or (`after`) past it.
qsizetype sourceOffset(QStringView source, qsizetype shown, bool after)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (at >= shown)
            return i;
        const qsizetype width = source[i] == u'\t' ? 4 : 1;
        if (at + width > shown)
            return after ? i + 1 : i;
        at += width;
    }
    return source.size();
}

} // namespace

qsizetype CodeChunkModel::codeOffset(int row, qsizetype position) const
{
    const QList<Segment> &segments = m_chunks.at(row).segments;
    qsizetype at = 0; // where the segment starts in the chunk's text
    for (const Segment &s : segments) {
        if (position <= at + s.length)
            return s.start + std::max<qsizetype>(0, position - at);
        at += s.length + 1;
    }
    return segments.isEmpty() ? 0 : segments.last().start + segments.last().length;
}

bool CodeChunkModel::continuesLine(int row) const
{
    if (row <= 0 || row >= m_chunks.size())
        return false;
    const Segment &first = m_chunks.at(row).segments.first();
    return first.start != m_starts.at(first.line);
}

QString CodeChunkModel::copiedText(int row, qsizetype from, qsizetype to, QStringView source) const
{
    if (row < 0 || row >= m_chunks.size() || from >= to)
        return {};
    qsizetype a = codeOffset(row, from);
    qsizetype b = codeOffset(row, to);
    if (source.contains(u'\t')) {
        a = sourceOffset(source, a, false);
        b = sourceOffset(source, b, true);
    }
    a = std::min(a, source.size());
    b = std::clamp(b, a, source.size());
    return source.sliced(a, b - a).toString();
}

int CodeChunkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chunks.size());
}

QVariant CodeChunkModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case RevisionRole:
        return m_chunks.at(index.row()).revision;
    case LinesRole:
        return int(m_chunks.at(index.row()).segments.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> CodeChunkModel::roleNames() const
{
    return {{RevisionRole, "chunkRevision"}, {LinesRole, "chunkLines"}};
}

// What the worker and the block share: the highlighter, used on the worker only, and the way
// back, cut when the block goes.
struct HighlightedCode::Work
{
    QString language;
    std::unique_ptr<CodeHighlighter> highlighter;
    std::mutex mutex;
    HighlightedCode *owner = nullptr;
};

HighlightedCode::HighlightedCode(QObject *parent)
    : QObject(parent)
{
}

HighlightedCode::~HighlightedCode()
{
    if (m_work) {
        std::lock_guard lock(m_work->mutex);
        m_work->owner = nullptr;
    }
}

void HighlightedCode::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    update();
    emit codeChanged();
}

void HighlightedCode::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    // A new definition: the kept tokens and the worker's highlighter go.
    if (m_work) {
        std::lock_guard lock(m_work->mutex);
        m_work->owner = nullptr;
    }
    m_work.reset();
    m_pending = false;
    m_lines.clear();
    m_linesCode = {};
    m_tokenStarts.clear();
    emit languageChanged();
    if (m_complete && m_shown)
        request();
    ++m_revision;
    emit revisionChanged();
}

void HighlightedCode::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
    ++m_revision;
    emit revisionChanged();
}

void HighlightedCode::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (m_complete && m_shown)
        request();
    ++m_revision;
    emit revisionChanged();
}

void HighlightedCode::componentComplete()
{
    m_complete = true;
    update();
    emit codeChanged();
}

void HighlightedCode::update()
{
    if (!m_complete)
        return;
    // The fence's closing line break is not a line of code. Tabs as four spaces: of code that
    // grew, only what it gained is looked through and replaced.
    const QString previous = std::exchange(m_source, m_code);
    const bool grew = m_code.size() >= previous.size()
        && QStringView(m_code).first(previous.size()) == QStringView(previous);
    const QStringView added = QStringView(m_code).sliced(grew ? previous.size() : 0);
    const bool tabs = (grew && m_tabs) || added.contains(u'\t');
    const qsizetype closing = m_code.endsWith(u'\n') ? 1 : 0;
    if (tabs) {
        const bool kept = grew && m_tabs;
        QString fresh = (kept ? added : QStringView(m_code)).toString();
        fresh.replace(u'\t', QLatin1String("    "));
        QString code = kept ? m_shownCode.text + fresh : fresh;
        m_shownCode = {code, code.size() - closing};
    } else {
        m_shownCode = {m_code, m_code.size() - closing};
    }
    m_tabs = tabs;
    m_chunks.setCode(m_shownCode.text, m_shownCode.length, grew);
    if (m_shown)
        request();
    ++m_revision;
    emit revisionChanged();
}

void HighlightedCode::request()
{
    if (m_pending || m_shownCode.view() == m_linesCode.view())
        return;
    if (!m_work) {
        m_work = std::make_shared<Work>();
        m_work->language = m_language;
        m_work->owner = this;
    }
    m_pending = true;
    highlightPool().start([work = m_work, code = m_shownCode] {
        if (!work->highlighter)
            work->highlighter = std::make_unique<CodeHighlighter>(work->language);
        QList<CodeLine> lines = work->highlighter->highlight(code.text, code.length);
        QList<qsizetype> starts = work->highlighter->lineStarts();
        const qsizetype fresh = work->highlighter->lastHighlightedLineCount();
        std::lock_guard lock(work->mutex);
        if (HighlightedCode *owner = work->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, work, code, lines = std::move(lines), starts = std::move(starts),
                    fresh]() mutable {
                    if (owner->m_work == work)
                        owner->receive(code, std::move(lines), std::move(starts), fresh);
                },
                Qt::QueuedConnection);
        }
    });
}

void HighlightedCode::receive(
    const Shown &code, QList<CodeLine> lines, QList<qsizetype> starts, qsizetype fresh)
{
    m_pending = false;
    m_lines = std::move(lines);
    m_linesCode = code;
    m_tokenStarts = std::move(starts);
    m_highlightedLines += int(fresh);
    ++m_revision;
    emit revisionChanged();
    // The code grew while the worker ran.
    if (m_shown)
        request();
}

QString HighlightedCode::html() const
{
    return highlighted() ? CodeHighlighter::toHtml(m_lines, m_dark) : QString();
}

void HighlightedCode::fill(QQuickTextDocument *document, int chunk, qreal lineStep) const
{
    QTextDocument *doc = document ? document->textDocument() : nullptr;
    if (!doc || chunk < 0 || chunk >= m_chunks.rowCount())
        return;
    const CodeChunkModel::Chunk &p = m_chunks.chunk(chunk);
    // Only lines whose tokens are those of the line shown now take colours. The runs each
    // line takes are worked out first: a chunk whose text and colours stay is left alone, as
    // laying its text out again is what costs.
    struct Span
    {
        qsizetype from, to;
        CodeToken token;
    };
    QList<Span> spans;
    static const QList<qsizetype> none;
    const QList<qsizetype> &shownStarts = m_shown ? m_chunks.lineStarts() : none;
    const QList<qsizetype> &tokenStarts = m_shown ? m_tokenStarts : none;
    qsizetype at = 0; // where the segment starts in the document
    for (const CodeChunkModel::Segment &s : p.segments) {
        const bool current = s.line < m_lines.size() && s.line < tokenStarts.size()
            && s.line < shownStarts.size()
            && lineOf(m_shownCode.view(), shownStarts, s.line)
                == lineOf(m_linesCode.view(), tokenStarts, s.line);
        if (current) {
            const qsizetype from = s.start - shownStarts.at(s.line);
            qsizetype runStart = 0;
            for (const CodeRun &run : m_lines.at(s.line)) {
                const qsizetype a = std::max(runStart, from);
                const qsizetype b = std::min(runStart + run.text.size(), from + s.length);
                runStart += run.text.size();
                // Plain text takes the item's own colour, which is the plain colour.
                const bool ownColour = run.token != CodeToken::Whitespace
                    && run.token != CodeToken::Plain && run.token != CodeToken::Custom;
                if (b > a && ownColour)
                    spans.append({at + a - from, at + b - from, run.token});
                if (runStart >= from + s.length)
                    break;
            }
        }
        at += s.length + 1;
    }
    QByteArray key = m_dark ? "d" : "l";
    key += QByteArray::number(lineStep);
    for (const Span &span : spans)
        key += ';' + QByteArray::number(span.from) + ',' + QByteArray::number(span.to) + ','
            + QByteArray::number(int(span.token));
    const QString text = m_chunks.text(chunk);
    const bool sameText = doc->toPlainText() == text;
    if (sameText && doc->property("quilloraColours").toByteArray() == key)
        return;
    doc->setProperty("quilloraColours", key);
    // Text and colours change in one edit, so the text is laid out once. Nobody undoes a
    // read-only text.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (!sameText) {
        cursor.insertText(text);
        cursor.select(QTextCursor::Document);
    }
    QTextBlockFormat block;
    block.setLineHeight(lineStep, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(block);
    cursor.setCharFormat(QTextCharFormat());
    for (const Span &span : spans) {
        QTextCharFormat format;
        format.setForeground(codeTokenColor(span.token, m_dark).value_or(QColor()));
        cursor.setPosition(int(span.from));
        cursor.setPosition(int(span.to), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

QString HighlightedCode::copiedText(int chunk, int from, int to) const
{
    return m_chunks.copiedText(chunk, from, to, m_source);
}

bool HighlightedCode::continuesLine(int chunk) const
{
    return m_chunks.continuesLine(chunk);
}

} // namespace quillora
