#pragma once

// Reading a JSON object the standard way: a required key must be there with a value of its kind,
// an optional one may be missing or null, and any other value fails the whole record. The first
// problem is kept (its key and what was wrong); later reads after it give defaults.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace quillora {

// The raw text of an enum value in a table of (value, text) pairs; empty when it is not listed.
template<class E, class Table> QString enumRawText(E value, const Table &table)
{
    for (const auto &[item, text] : table) {
        if (item == value)
            return QString::fromLatin1(text);
    }
    return {};
}

class StrictReader
{
public:
    explicit StrictReader(const QJsonValue &value, QString path = {});

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    // "path.key: what" of the first problem, empty when there was none.
    [[nodiscard]] const QString &error() const { return m_error; }

    QString text(const char *key) { return optionalText(key, true).value_or(QString()); }
    std::optional<QString> optionalText(const char *key, bool required = false);
    qint64 integer(const char *key) { return optionalInteger(key, true).value_or(0); }
    std::optional<qint64> optionalInteger(const char *key, bool required = false);
    bool boolean(const char *key) { return optionalBoolean(key, true).value_or(false); }
    std::optional<bool> optionalBoolean(const char *key, bool required = false);
    // An object member read by its own reader; the nested problem becomes this one's.
    std::optional<QJsonObject> optionalObject(const char *key, bool required = false);
    std::optional<QJsonArray> optionalArray(const char *key, bool required = false);
    QJsonObject object(const char *key)
    {
        return optionalObject(key, true).value_or(QJsonObject());
    }
    QJsonArray array(const char *key) { return optionalArray(key, true).value_or(QJsonArray()); }

    // A text that has to be one of an enum's raw texts; `table` maps the text to the value.
    template<class E, class Table>
    std::optional<E> optionalEnum(const char *key, const Table &table, bool required = false)
    {
        const auto raw = optionalText(key, required);
        if (!raw)
            return std::nullopt;
        for (const auto &[item, text] : table) {
            if (*raw == QLatin1String(text))
                return item;
        }
        fail(key, QStringLiteral("unknown value \"%1\"").arg(*raw));
        return std::nullopt;
    }
    template<class E, class Table> E requiredEnum(const char *key, const Table &table)
    {
        return optionalEnum<E>(key, table, true).value_or(E {});
    }

    // Takes over a nested reader's problem.
    void adopt(const StrictReader &nested);
    [[nodiscard]] QString pathOf(const char *key) const;
    void fail(const char *key, const QString &what);

private:
    // The member, or nothing (after recording a problem when it is required) for a missing or null
    // one.
    std::optional<QJsonValue> member(const char *key, bool required);

    QJsonObject m_object;
    QString m_path;
    QString m_error;
};

} // namespace quillora
