/*
 * Cuts arriving bytes into lines and gathers those lines into events. feed finds the line breaks
 * and passes each whole line to line(), which fills m_current or sets the text aside; a blank line
 * makes dispatch move m_current to the caller's list. An unfinished line waits in m_tail for the
 * next chunk. Call feed for each chunk in order, then finish once; after the end marker or an
 * overflow both return at once.
 */
#include "modelapi/event_stream_decoder.h"

#include <cstring>

namespace quillora {

namespace {

constexpr QByteArrayView kDone("[DONE]");

// The first CR or LF at or after `from`, or -1.
qsizetype findBreak(QByteArrayView bytes, qsizetype from)
{
    const char *begin = bytes.data();
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = begin[i];
        if (c == '\n' || c == '\r')
            return i;
    }
    return -1;
}

} // namespace

void EventStreamDecoder::feed(QByteArrayView chunk, QList<Event> &out)
{
    if (m_done || m_overflowed || chunk.isEmpty())
        return;
    qsizetype pos = 0;
    // Second half of a CRLF split across chunks: after "data: a\r", a next chunk starting with
    // "\n" would otherwise yield a blank line and end the event too early.
    if (m_skipLf) {
        m_skipLf = false;
        if (chunk.front() == '\n')
            pos = 1;
    }
    if (m_atStart && m_tail.isEmpty()) {
        // A byte-order mark is only stripped when it arrives whole at the very start.
        if (chunk.sliced(pos).startsWith("\xEF\xBB\xBF"))
            pos += 3;
        if (pos < chunk.size())
            m_atStart = false;
    }
    while (pos < chunk.size() && !m_done && !m_overflowed) {
        const qsizetype brk = findBreak(chunk, pos);
        if (brk < 0) {
            // Checked before the append, so a line that never breaks is stopped even though line()
            // has not seen it yet.
            if (m_tail.size() + m_current.data.size() + (chunk.size() - pos) > kEventCap) {
                dropCappedEvent();
                return;
            }
            m_tail.append(chunk.sliced(pos));
            return;
        }
        if (m_tail.isEmpty()) {
            line(chunk.sliced(pos, brk - pos), out);
        } else {
            m_tail.append(chunk.sliced(pos, brk - pos));
            // m_tail must be empty before the next line of this chunk is read, or the old text
            // would be glued to its front. The local copy keeps the bytes alive for the view that
            // line() gets.
            const QByteArray whole = std::exchange(m_tail, QByteArray());
            line(whole, out);
        }
        pos = brk + 1;
        if (chunk.at(brk) == '\r') {
            if (pos < chunk.size()) {
                if (chunk.at(pos) == '\n')
                    ++pos;
            } else {
                m_skipLf = true;
            }
        }
    }
}

void EventStreamDecoder::finish(QList<Event> &out)
{
    if (m_done || m_overflowed)
        return;
    if (!m_tail.isEmpty()) {
        const QByteArray last = std::exchange(m_tail, QByteArray());
        // A final "data: [DONE]" needs no line break after it; any other unfinished line is
        // a cut-off event and stays reported as such.
        const bool isDoneLine = last == "data: [DONE]" || last == "data:[DONE]" || last == kDone;
        if (isDoneLine) {
            line(last, out);
        } else if (last.startsWith("data:")) {
            // Only the flag is set; the cut-off text itself is dropped and no event is delivered
            // for it.
            m_hasPendingData = true; // a cut-off event
        } else if (!last.startsWith(':')) {
            line(last, out);
        }
    }
}

void EventStreamDecoder::line(QByteArrayView text, QList<Event> &out)
{
    if (text.isEmpty()) {
        dispatch(out);
        return;
    }
    if (text.front() == ':')
        return; // comment

    // A line without a colon is all field name with an empty value. For {"error": 1} the name is
    // {"error", which matches no field, so the whole line goes to keepPlain.
    const qsizetype colon = text.indexOf(':');
    const QByteArrayView field = colon < 0 ? text : text.first(colon);
    QByteArrayView value;
    if (colon >= 0) {
        value = text.sliced(colon + 1);
        if (!value.isEmpty() && value.front() == ' ')
            value = value.sliced(1);
    }

    if (field == "data") {
        m_sawData = true;
        // The marker counts only as the first data line of an event; after another data line the
        // same text is joined on as ordinary data.
        if (!m_hasPendingData && value == kDone) {
            m_done = true;
            m_current = {};
            return;
        }
        // The 1 stands for the joining LF and is counted even for the first line: with no data
        // yet, a value of 4194303 bytes passes and one of 4194304 overflows.
        if (m_current.data.size() + value.size() + 1 > kEventCap) {
            dropCappedEvent();
            return;
        }
        if (m_hasPendingData)
            m_current.data.append('\n');
        m_current.data.append(value);
        m_hasPendingData = true;
    } else if (field == "event") {
        m_current.event = value.toByteArray();
    } else if (field == "id") {
        if (!value.contains('\0'))
            m_current.id = value.toByteArray();
    } else if (field == "retry") {
        // Reconnection is not ours to do: one request, one answer.
    } else if (text == kDone) {
        // Some relays send the end marker without its field name.
        m_done = true;
        m_current = {};
    } else {
        keepPlain(text);
    }
}

void EventStreamDecoder::dispatch(QList<Event> &out)
{
    // A block without data delivers nothing and loses its event name, but its id stays in
    // m_current and goes out with the next event unless another id line replaces it.
    if (!m_hasPendingData) {
        m_current.event.clear();
        return;
    }
    out.append(std::exchange(m_current, Event {}));
    m_hasPendingData = false;
}

// What the capped event held is let go at once.
void EventStreamDecoder::dropCappedEvent()
{
    m_overflowed = true;
    m_tail = QByteArray();
    m_current = Event {};
    // Cleared so that hasUnfinishedEvent() does not also report the dropped event as cut off.
    m_hasPendingData = false;
}

void EventStreamDecoder::keepPlain(QByteArrayView text)
{
    if (m_plainTruncated)
        return;
    if (!m_plain.isEmpty())
        m_plain.append('\n');
    // The LF just added can push m_plain one byte past the cap, making room -1; qMax then appends
    // nothing and the text is marked truncated.
    const qsizetype room = kPlainTextCap - m_plain.size();
    if (text.size() > room) {
        m_plain.append(text.first(qMax<qsizetype>(room, 0)));
        m_plainTruncated = true;
    } else {
        m_plain.append(text);
    }
}

} // namespace quillora
