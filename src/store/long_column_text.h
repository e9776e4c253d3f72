#pragma once

#include "store/store_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace quillora {

// The value of a column that can hold a whole answer (an exchange's answer, a bot's stored
// request). A short text is bound as its UTF-8 and cast to text in the statement. A long one is
// bound as its UTF-8 length for a zeroblob() placeholder and written over that placeholder in
// pieces once the row is written: bound whole, SQLite would copy it into the row's record first,
// and a text from UTF-16 would be converted into one more copy before that. Long values are
// therefore stored as BLOBs holding UTF-8; readers cast them to text where SQL looks at them.
class LongColumnText
{
public:
    // From this many UTF-8 bytes on a value is written in pieces.
    static constexpr qint64 kPiecewiseFrom = qint64(1) << 20;

    // A null text stays NULL, an empty one stays empty.
    [[nodiscard]] static LongColumnText fromText(const QString &text);
    [[nodiscard]] static LongColumnText fromUtf8(const QByteArray &bytes);

    [[nodiscard]] bool isLong() const { return m_long; }
    // What the statement binds: the UTF-8 of a short text, the byte length of a long one.
    [[nodiscard]] QVariant binding() const;
    // Writes a long value over the placeholder in the given row; the caller's transaction takes
    // the row back when this fails.
    [[nodiscard]] StoreResult<void> writeInto(
        sqlite3 *db, const char *table, const char *column, qint64 row) const;

    // The UTF-8 of a text bound whole; a null text gives null bytes, an empty one empty bytes.
    [[nodiscard]] static QByteArray utf8Of(const QString &text);
    // The length of text.toUtf8(), without making it.
    [[nodiscard]] static qint64 utf8Length(QStringView text);

private:
    QString m_text; // a long text kept as UTF-16 (shared, not copied)
    QByteArray m_bytes; // a short text's UTF-8, or a long value given as UTF-8
    qint64 m_size = 0;
    bool m_long = false;
};

} // namespace quillora
