/*
 * Appends JSON tokens to a byte array as the calls come in, keeping only enough state to place
 * commas and escapes. Each value first passes beforeValue(), which decides about the comma, and
 * quotes, backslashes and brackets then go through put(), which adds the backslashes that the open
 * strings call for. m_first has one flag per open container, while m_bases and m_level grow and
 * shrink together with each open string. Begin and end calls must therefore be nested properly,
 * and a key must be followed by exactly one value.
 */
#include "json/compact_writer.h"

#include <QJsonArray>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace quillora::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Whole numbers up to 2^53 are written without exponent, as QJsonValue keeps them as integers.
constexpr double kLargestExactInteger = 9007199254740992.0;

} // namespace

// At level 1 a quote comes out as \" and at level 2 as \\\", with three backslashes before it.
// Characters that need no escape may bypass this method and be appended to m_out directly.
void CompactWriter::put(char c)
{
    // Inside n strings, a quote or a backslash is preceded by 2^n - 1 backslashes.
    if (m_level > 0 && (c == '"' || c == '\\'))
        m_out.append(qsizetype((1 << m_level) - 1), '\\');
    m_out.append(c);
}

void CompactWriter::putLiteral(const char *text)
{
    for (; *text; ++text)
        put(*text);
}

// Writes the comma that separates a value from the one before it. A value right after a key gets
// none, since the key has already passed through here.
void CompactWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // Containers opened outside the current string do not count. With one array open when a string
    // begins, base is 1 and m_first.size() is 1, so the first value inside the string neither gets
    // a comma nor changes the array's flag.
    const qsizetype base = m_bases.isEmpty() ? 0 : m_bases.last();
    if (m_first.size() > base) {
        if (!m_first.last())
            put(',');
        m_first.last() = false;
    }
}

void CompactWriter::openContainer(char bracket)
{
    beforeValue();
    put(bracket);
    m_first.append(true);
}

void CompactWriter::closeContainer(char bracket)
{
    m_first.removeLast();
    put(bracket);
}

void CompactWriter::beginObject()
{
    openContainer('{');
}

void CompactWriter::endObject()
{
    closeContainer('}');
}

void CompactWriter::beginArray()
{
    openContainer('[');
}

void CompactWriter::endArray()
{
    closeContainer(']');
}

// The key goes out through string(), so the comma between members lands in front of the key.
// m_afterKey then keeps the value from getting a second one.
void CompactWriter::key(QStringView key)
{
    string(key);
    put(':');
    m_afterKey = true;
}

namespace {

// At most the size of a text written as a string inside `level` others.
qsizetype writtenSize(QStringView text, int level)
{
    const qsizetype escape = (qsizetype(2) << level) + 5;
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            bytes += u < 0x20 || u == '"' || u == '\\' ? escape : 1;
        else
            bytes += u < 0x800 ? 2 : QChar::isSurrogate(u) ? escape : 3;
    }
    return bytes;
}

} // namespace

void CompactWriter::string(QStringView text)
{
    beforeValue();
    // A long text (a whole answer) gets its room at once, with some for what follows it: grown
    // step by step, it left freed blocks behind it as large as itself, which the heap kept.
    constexpr qsizetype kLongText = 64 * 1024;
    // The measuring pass over the text runs only if the free room is smaller than the number of
    // its UTF-16 units, so short texts and roomy buffers skip it.
    if (text.size() >= kLongText && m_out.capacity() - m_out.size() < text.size())
        m_out.reserve(m_out.size() + writtenSize(text, m_level) + kLongText);
    put('"');
    // Plain bytes go out in runs; only quotes, backslashes and controls need put().
    char buffer[4096];
    qsizetype used = 0;
    const auto flush = [&] {
        m_out.append(buffer, used);
        used = 0;
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // One round adds at most four bytes to the buffer, the length of the longest UTF-8
        // sequence, so four free places are enough.
        if (used > qsizetype(sizeof buffer) - 4)
            flush();
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            buffer[used++] = char(u);
        } else if (u < 0x80) {
            // put() writes straight to m_out, so the buffered bytes have to go out first or they
            // would end up behind the escape.
            flush();
            put('\\');
            switch (u) {
            case '"':
                put('"');
                break;
            case '\\':
                put('\\');
                break;
            case '\b':
                put('b');
                break;
            case '\f':
                put('f');
                break;
            case '\n':
                put('n');
                break;
            case '\r':
                put('r');
                break;
            case '\t':
                put('t');
                break;
            default:
                putLiteral("u00");
                put(kHex[u >> 4]);
                put(kHex[u & 0xf]);
            }
        } else if (u < 0x800) {
            buffer[used++] = char(0xc0 | (u >> 6));
            buffer[used++] = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            buffer[used++] = char(0xe0 | (u >> 12));
            buffer[used++] = char(0x80 | ((u >> 6) & 0x3f));
            buffer[used++] = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            // The increment also consumes the low half of the pair. The units D83D DE00 give
            // U+1F600, written as the bytes F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            buffer[used++] = char(0xf0 | (c >> 18));
            buffer[used++] = char(0x80 | ((c >> 12) & 0x3f));
            buffer[used++] = char(0x80 | ((c >> 6) & 0x3f));
            buffer[used++] = char(0x80 | (c & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form: it is written as an escape.
            flush();
            putLiteral("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                put(kHex[(u >> shift) & 0xf]);
        }
    }
    flush();
    put('"');
}

void CompactWriter::number(double value)
{
    if (!std::isfinite(value)) {
        null();
        return;
    }
    // A whole value such as 3.0 is written as 3. The limit also keeps the cast to qint64 within
    // range.
    if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger) {
        integer(qint64(value));
        return;
    }
    beforeValue();
    m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void CompactWriter::integer(qint64 value)
{
    beforeValue();
    m_out.append(QByteArray::number(value));
}

void CompactWriter::boolean(bool value)
{
    beforeValue();
    putLiteral(value ? "true" : "false");
}

void CompactWriter::null()
{
    beforeValue();
    putLiteral("null");
}

void CompactWriter::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        boolean(value.toBool());
        return;
    case QJsonValue::Double:
        // A value made from an integer keeps all its digits.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            integer(value.toInteger());
        else
            number(value.toDouble());
        return;
    case QJsonValue::String:
        string(value.toString());
        return;
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue &element : value.toArray())
            this->value(element);
        endArray();
        return;
    case QJsonValue::Object:
        object(value.toObject(), {});
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        return;
    }
}

// Merges two sorted sequences: `small` is iterated in key order, and the written members are
// sorted by key first. With a and c in `small` and b and d written, the output has a, b, c, d. The
// pointers in `large` refer to the caller's initializer list, which lives until the call ends.
void CompactWriter::object(const QJsonObject &small, std::initializer_list<Member> written)
{
    QList<const Member *> large;
    for (const Member &member : written)
        large.append(&member);
    std::sort(large.begin(), large.end(),
        [](const Member *a, const Member *b) { return a->key < b->key; });
    beginObject();
    auto next = large.cbegin();
    for (auto it = small.constBegin(); it != small.constEnd(); ++it) {
        const QString name = it.key();
        for (; next != large.cend() && (*next)->key < name; ++next) {
            key((*next)->key);
            (*next)->write(*this);
        }
        key(name);
        value(it.value());
    }
    for (; next != large.cend(); ++next) {
        key((*next)->key);
        (*next)->write(*this);
    }
    endObject();
}

// The comma and the opening quote still belong to the surrounding level, so they are written
// before m_level goes up. The size of m_first is recorded so that commas start afresh inside the
// string.
void CompactWriter::beginString()
{
    beforeValue();
    put('"');
    ++m_level;
    m_bases.append(m_first.size());
}

// The level goes down before the closing quote is written, so that quote is escaped just like the
// opening one. Containers begun inside the string must be closed by now, or their flags would be
// taken for outer ones.
void CompactWriter::endString()
{
    m_bases.removeLast();
    --m_level;
    put('"');
}

// Take a mark before a key, not between a key and its value: rewind() clears m_afterKey, and the
// value would then get a comma of its own.
CompactWriter::Mark CompactWriter::mark() const
{
    return {m_out.size(), m_first.size(), m_bases.size(), m_first.isEmpty() || m_first.last()};
}

void CompactWriter::rewind(const Mark &mark)
{
    // A writer that threw may have left containers and strings open.
    m_out.truncate(mark.size);
    // Shrinking the lists drops whatever was opened after the mark. Containers and strings that
    // were open at the mark must not have been closed since, as their entries could not be
    // restored.
    m_first.resize(mark.depth);
    if (!m_first.isEmpty())
        m_first.last() = mark.first;
    m_bases.resize(mark.strings);
    // Each open string has one entry in m_bases, so the level equals their number.
    m_level = int(mark.strings);
    m_afterKey = false;
}

} // namespace quillora::json
