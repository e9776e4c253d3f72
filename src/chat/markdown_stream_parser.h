#pragma once

#include "chat/markdown_content.h"

#include <functional>
#include <future>
#include <memory>

namespace quillora {

// Parses an answer while it streams in. Each update is given the whole text so far; when it
// extends the text of the previous update, the blocks that no further text can change are kept
// and only the last two top-level blocks are parsed again, so one chunk costs the size of the
// answer's tail, not of the answer. Any other text is parsed whole. The result always equals
// MarkdownContent::parse of the same text.
//
// A tail longer than kBackgroundWindow (a long code block still growing) is parsed on a worker
// thread, so the window's thread never waits for it: extend() then answers the content it has
// (that of an earlier text) until the worker is done, and takes the worker's blocks at its next
// call; finish() waits for them. Shorter tails are parsed at once.
class MarkdownStreamParser
{
public:
    static constexpr qsizetype kBackgroundWindow = 64 * 1024;

    MarkdownStreamParser() = default;
    ~MarkdownStreamParser();
    MarkdownStreamParser(MarkdownStreamParser &&) = default;
    MarkdownStreamParser &operator=(MarkdownStreamParser &&) = default;

    // Called on the window's thread once the worker's blocks are ready, so the owner can take
    // them (with extend) without waiting for more text. Made from the window's thread.
    void setReadyHandler(std::function<void()> ready);

    const MarkdownContent &update(const QString &text);
    // The same for a caller that only ever appends to the text it gives: the earlier text is
    // taken as unchanged, so the parser neither compares nor keeps it; its blocks share it only
    // where they are most of it (see sharesText).
    const MarkdownContent &extend(const QString &text);
    // The last update of a complete answer, whose text must not change from now on: its
    // blocks share the text and make their HTML when asked (markdown_detail::shareText), and
    // the parser lets go of what it kept, so the HTML of the blocks is freed. The blocks of the
    // segments handed out before change in place into those equal blocks, so every content
    // that holds them lets go of their lines.
    const MarkdownContent &finish(const QString &text);
    [[nodiscard]] const MarkdownContent &content() const { return m_content; }
    void reset();

    // Characters parsed by the last update or finish (for tests and measurements).
    [[nodiscard]] qsizetype lastParsedLength() const { return m_lastParsed; }
    // Characters of the text the content answered so far stands for; less than the text
    // given while the worker parses a long tail.
    [[nodiscard]] qsizetype contentLength() const { return m_contentLength; }
    // True while the worker parses a tail.
    [[nodiscard]] bool parsing() const { return m_job.valid(); }

    // The blocks of one window of text (offsets within it), and how many of its first blocks
    // no further text can change, which start the window at `cut`; those come again in
    // `finals`, ready to be kept (their lines in place of their HTML).
    struct WindowParse
    {
        QList<markdown_detail::ParsedBlock> parsed;
        QList<MarkdownBlock> finals;
        qsizetype cut = 0;
    };
    // With `shareText`, blocks shown as written share the window's storage for their code.
    [[nodiscard]] static WindowParse parseWindow(const QString &window, bool shareText = false);

private:
    // A fenced code block the content ends in, still open: more text only extends it, or
    // closes it with its fence, so it is read on without being parsed again.
    struct OpenFence
    {
        bool checked = false; // the content's last block was looked at
        bool open = false;
        QChar marker;
        qsizetype length = 0; // of the opening fence
        qsizetype codeStart = 0; // where its first line of code starts in the text
        qsizetype scanFrom = 0; // lines before this are known to be code
        qsizetype readTo = 0; // the text read on up to here
        MarkdownBlock block; // the block as parsed, its code and lines to be extended
        QList<MarkdownBlock> before; // the tail's blocks before it, which it made final
        // The code read so far, in storage the blocks' code shares: each content's block is
        // a stretch from its start. Storage a stretch shares is never written again.
        QString store;
        // The escaped size of the code's first `sized` characters, counted as they came.
        qsizetype sized = 0;
        qsizetype escapedSize = 0;
    };
    // Adds the fence's code up to the text's end to the store, and gives its first `length`
    // characters.
    [[nodiscard]] QString fenceCode(const QString &text, qsizetype length);
    void watchFence(QStringView text);
    [[nodiscard]] bool extendFence(const QString &text);

    // The window from m_windowStart to the text's end, in storage that is never written again
    // while blocks share it: the worker reads it where it stands, and long blocks shown as
    // written share it. The worker's is always the store's: while it parses, the caller's text
    // grows and the view shows older blocks, and a copy of the caller's whole text for each
    // would hold more than the window.
    [[nodiscard]] QString storedWindow(const QString &text, bool forWorker);
    // True when blocks share the caller's text itself for the `length` characters at its end:
    // when they are most of it. The caller's next append then copies the text, as Qt copies
    // any text it shares, and the store's copy is saved; a shorter stretch goes to the store,
    // so that append copies only it, not the whole answer.
    [[nodiscard]] static bool sharesText(const QString &text, qsizetype length)
    {
        return 2 * length >= text.size();
    }
    [[nodiscard]] bool extendsPrevious(const QString &text) const;
    const MarkdownContent &parseFrom(
        const QString &text, qsizetype previousLength, bool background);
    void take(WindowParse parsed, qsizetype windowStart, qsizetype length);
    // Takes the worker's blocks: at once when it is done, or after waiting for it.
    void collect(bool wait);
    void appendFinal(MarkdownBlock block);
    [[nodiscard]] static bool splitsCleanly(const QString &window, qsizetype cut,
        const QList<markdown_detail::ParsedBlock> &parsed, qsizetype keep);

    QString m_text; // the previous text, kept by update() only
    qsizetype m_length = 0;
    bool m_parsed = false;
    QList<MarkdownContent::Segment> m_final; // blocks before m_windowStart
    qsizetype m_windowStart = 0;
    bool m_references = false; // a reference definition was seen: every update parses whole
    qsizetype m_lastParsed = 0;
    qsizetype m_contentLength = 0;
    MarkdownContent m_content;
    std::future<WindowParse> m_job;
    struct Notifier;
    std::shared_ptr<Notifier> m_notifier;
    OpenFence m_fence;
    qsizetype m_jobStart = 0;
    qsizetype m_jobLength = 0;
    QString m_store; // the text from m_storeStart on
    qsizetype m_storeStart = 0;
    qsizetype m_lineStart = 0; // where the last line of the text last parsed starts
    // What that line is to a reference definition, as far as it has come.
    markdown_detail::ReferenceLine m_lineState = markdown_detail::ReferenceLine::May;
};

// Appends a piece to an answer's text as it streams. Past kSteadyGrowthFrom characters the text
// grows by an eighth at a time instead of doubling, so a long answer holds little room it never
// fills; the room stays a share of the text, so appending stays amortised constant. Storage
// another copy shares is never written: the text then moves to storage of its own, as Qt does.
inline constexpr qsizetype kSteadyGrowthFrom = 1024 * 1024;
void appendStreamed(QString &text, QStringView piece);

} // namespace quillora
