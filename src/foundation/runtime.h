#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

// Small helpers the rest of the program calls without ceremony.
namespace quillora {

// On the GUI thread: runs the action now and returns after it. Elsewhere: queues it on the GUI
// thread and returns at once.
void runOnMain(std::function<void()> action);
// Always queued on the GUI thread, to run after the delay (never synchronously, even for 0).
void runOnMainAfter(std::function<void()> action, double seconds);
// Suspends the calling coroutine for the given time.
QCoro::Task<> sleepSeconds(double seconds);

// There is no cloud drive on this platform; the store keeps its data locally.
struct CloudHelper
{
    static bool isICloudAvailable() { return false; }
};

// One emoji from U+1F300 to U+1F3F0 (the code points there that are emoji).
QString randomEmoji();

// White space and line breaks off both ends, then control characters off both ends.
QString trimmingWhitespaceAndControls(const QString &text);
// The first n words (split at single spaces, empty pieces count); a text of fewer than two
// pieces gives its first n characters.
QString firstWords(const QString &text, qsizetype n);
// Every "key=value" of the text: capture 1 the key, capture 2 the value up to a ';'.
QList<QRegularExpressionMatch> keyValueMatches(const QString &text);
// The expression, or nothing with the error text in `error`.
std::optional<QRegularExpression> makeRegularExpression(const QString &pattern,
    QRegularExpression::PatternOptions options = {}, QString *error = nullptr);

// Substrings by character offsets, where a character is what the user sees as one (a grapheme
// cluster: an emoji with its modifiers, a letter with its accents). Offsets are clamped to the
// text, so no range can run outside it; an end before the start gives an empty text.
qsizetype characterCount(const QString &text);
QString substring(const QString &text, qsizetype from, qsizetype to);
QString substringFrom(const QString &text, qsizetype from);
QString substringLength(const QString &text, qsizetype start, qsizetype length);

// A plain text that can be thrown; what() and failureReason() give the text.
class TextError : public std::exception
{
public:
    explicit TextError(QString text)
        : m_text(std::move(text))
        , m_utf8(m_text.toUtf8())
    {
    }
    const char *what() const noexcept override { return m_utf8.constData(); }
    [[nodiscard]] const QString &failureReason() const { return m_text; }

private:
    QString m_text;
    QByteArray m_utf8;
};

// Stores every entry of `other` in `target`, overwriting keys both have.
template<class Map> void mergeEntries(Map &target, const Map &other)
{
    for (auto it = other.begin(); it != other.end(); ++it)
        target.insert(it.key(), it.value());
}

template<class V> QList<V> valuesSortedByKey(const QHash<int, V> &map)
{
    QList<int> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    QList<V> out;
    out.reserve(keys.size());
    for (int k : keys)
        out.append(map.value(k));
    return out;
}

// a·t + (1 − t)·b; t is not clamped.
constexpr double blend(double a, double b, double t)
{
    return a * t + (1 - t) * b;
}

// Stacking order for a dated item: later dates lie on top.
inline double zIndexByDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace quillora
