#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace quillora {

// Reads a body of server-sent events from the bytes as they arrive, in chunks of any size.
//
// It works on bytes: only the unfinished last line is kept between chunks, as bytes, and it is
// never trimmed, so a UTF-8 character or a CRLF split across chunks arrives whole. Lines end
// with LF, CR or CRLF; "data:" takes an optional single space; comments (":") and the event,
// id and retry fields are read and do not reach the caller as data; a blank line ends an
// event. A data line of exactly "[DONE]" ends the stream.
//
// Lines that are no field of the format (a plain JSON error body, an HTML page, plain text)
// never swallow what follows: they are kept aside, up to a cap, as plainText() for the caller
// to judge once the body has ended.
//
// One event (its data lines and an unfinished line together) may grow to kEventCap bytes; past
// that the decoder stops reading and reports overflowed(), so a line that never ends cannot
// take all memory. The events finished before stay delivered.
class EventStreamDecoder
{
public:
    struct Event
    {
        QByteArray data; // data lines of one event, joined with LF
        QByteArray event; // the event field, empty when none was given
        QByteArray id;
    };

    // Decodes one chunk and appends the finished events to `out`. Nothing is read after the
    // end marker.
    void feed(QByteArrayView chunk, QList<Event> &out);
    // The body has ended: a final line without its line break is read now. After this,
    // isDone() and hasUnfinishedEvent() tell how the body ended.
    void finish(QList<Event> &out);

    [[nodiscard]] bool isDone() const { return m_done; }
    // Data lines that no blank line closed: a cut-off event (valid after finish()).
    [[nodiscard]] bool hasUnfinishedEvent() const { return m_hasPendingData; }
    // True once any data line was seen: the body is an event stream.
    [[nodiscard]] bool sawData() const { return m_sawData; }
    // Lines that are no field of the format, joined with LF (capped).
    [[nodiscard]] const QByteArray &plainText() const { return m_plain; }
    [[nodiscard]] bool plainTextTruncated() const { return m_plainTruncated; }
    // An event grew past kEventCap; nothing more is read.
    [[nodiscard]] bool overflowed() const { return m_overflowed; }

    static constexpr qsizetype kEventCap = 4 * 1024 * 1024;
    // A whole answer of plain JSON (a one-shot answer) is judged from here, so it may be as
    // large as one event.
    static constexpr qsizetype kPlainTextCap = kEventCap;

private:
    void line(QByteArrayView line, QList<Event> &out);
    void dispatch(QList<Event> &out);
    void keepPlain(QByteArrayView line);
    void dropCappedEvent();

    QByteArray m_tail; // unfinished line of the last chunk, as bytes
    bool m_skipLf = false; // the last chunk ended with CR: a leading LF belongs to it
    bool m_atStart = true; // a byte-order mark may open the stream
    Event m_current;
    bool m_hasPendingData = false;
    bool m_sawData = false;
    bool m_done = false;
    QByteArray m_plain;
    bool m_plainTruncated = false;
    bool m_overflowed = false;
};

} // namespace quillora
