/*
 * Decides once, by UTF-8 size, how a column value reaches SQLite, and carries out the piecewise
 * way through an incremental blob handle. The factories make the choice; binding() and writeInto()
 * follow it. The row must exist with the bound length before writeInto() runs, because a blob
 * handle cannot change a blob's size.
 */
#include "store/long_column_text.h"

#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace quillora {

namespace {

// Pieces stay well below the allocator's threshold for mapping pages of their own.
constexpr qsizetype kBytesPerPiece = 64 * 1024;
// 21845 units make at most 65535 bytes, so a converted piece stays within kBytesPerPiece.
constexpr qsizetype kUnitsPerPiece = kBytesPerPiece / 3;

StoreError sqliteFailure(sqlite3 *db, int code)
{
    return {StoreError::Kind::Database, QString::fromUtf8(sqlite3_errmsg(db)), code};
}

} // namespace

LongColumnText LongColumnText::fromText(const QString &text)
{
    // The limit is 1048576 bytes: 300000 units make at most 900000 and are short uncounted; 400000
    // could make 1200000, so they are counted.
    LongColumnText value;
    // A UTF-16 unit makes one to three bytes: count only where that does not decide.
    value.m_long = text.size() >= kPiecewiseFrom
        || (text.size() * 3 >= kPiecewiseFrom && utf8Length(text) >= kPiecewiseFrom);
    if (value.m_long) {
        value.m_size = utf8Length(text);
        value.m_text = text;
        return value;
    }
    value.m_bytes = utf8Of(text);
    value.m_size = value.m_bytes.size();
    return value;
}

// Leaves m_text null even for a long value, which sends writeInto() to m_bytes.
LongColumnText LongColumnText::fromUtf8(const QByteArray &bytes)
{
    LongColumnText value;
    value.m_bytes = bytes;
    value.m_size = bytes.size();
    value.m_long = value.m_size >= kPiecewiseFrom;
    return value;
}

QVariant LongColumnText::binding() const
{
    if (m_long)
        return m_size;
    // Null bytes become a typed null, bound as NULL; empty bytes stay a value.
    return m_bytes.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(m_bytes);
}

StoreResult<void> LongColumnText::writeInto(
    sqlite3 *db, const char *table, const char *column, qint64 row) const
{
    if (!m_long)
        return {};
    // The blob calls take int sizes and offsets, so the narrowing casts below depend on this
    // check.
    if (m_size > std::numeric_limits<int>::max())
        return StoreError {
            StoreError::Kind::Database, QStringLiteral("string or blob too big"), SQLITE_TOOBIG};
    sqlite3_blob *blob = nullptr;
    int rc = sqlite3_blob_open(db, "main", table, column, row, 1, &blob);
    if (rc != SQLITE_OK) {
        StoreError e = sqliteFailure(db, rc);
        sqlite3_blob_close(blob);
        return e;
    }
    qint64 offset = 0;
    bool overrun = false;
    auto put = [&](const char *data, qsizetype size) {
        // Never: the length was counted from the same text.
        if (offset + size > m_size) {
            overrun = true;
            return SQLITE_ERROR;
        }
        const int written = sqlite3_blob_write(blob, data, int(size), int(offset));
        offset += size;
        return written;
    };
    if (m_text.isNull()) {
        for (qsizetype at = 0; rc == SQLITE_OK && at < m_bytes.size(); at += kBytesPerPiece)
            rc = put(m_bytes.constData() + at, std::min(kBytesPerPiece, m_bytes.size() - at));
    } else {
        const QStringView text(m_text);
        for (qsizetype at = 0; rc == SQLITE_OK && at < text.size();) {
            // Only a full piece can lose a unit to the surrogate check, so units stays above zero
            // and the loop advances.
            qsizetype units = std::min(kUnitsPerPiece, text.size() - at);
            // A surrogate pair stays in one piece, so each piece converts as it does in the
            // whole text.
            if (at + units < text.size() && text[at + units - 1].isHighSurrogate())
                --units;
            const QByteArray piece = text.sliced(at, units).toUtf8();
            rc = put(piece.constData(), piece.size());
            at += units;
        }
    }
    // Too few bytes would leave zeros from the placeholder at the value's end.
    if (rc == SQLITE_OK && offset != m_size) {
        overrun = true;
        rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) {
        // The message is read before the close, which may replace it on the connection.
        StoreError e = sqliteFailure(db, rc);
        if (overrun)
            e.message = QStringLiteral("the long text did not fit its counted length");
        sqlite3_blob_close(blob);
        return e;
    }
    // Closing can itself report a failed write, so its result counts; the handle is released
    // either way.
    rc = sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        return sqliteFailure(db, rc);
    return {};
}

QByteArray LongColumnText::utf8Of(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.isNull() && !text.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

// For example, "aé€" followed by an emoji is five units and gives 1 + 2 + 3 + 4 = 10 bytes.
qint64 LongColumnText::utf8Length(QStringView text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            length += 4;
            // Skips the low half, already counted in the four bytes.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            length += 1; // a lone surrogate becomes '?', as in QString::toUtf8()
        } else {
            length += 3;
        }
    }
    return length;
}

} // namespace quillora
