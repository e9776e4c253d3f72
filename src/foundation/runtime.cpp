/*
 * Moves work onto the application's thread, pauses coroutines, and supplies text helpers. Cuts by
 * character offset go through substring(), which turns grapheme positions into UTF-16 offsets with
 * the list from characterBoundaries(). That list is rebuilt on every call, so even a short cut
 * scans the whole text.
 */
#include "foundation/runtime.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPromise>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

namespace quillora {

namespace {

// Positions (in UTF-16 units) where each character starts, plus the end.
QList<qsizetype> characterBoundaries(const QString &text)
{
    // For "a", a two-unit emoji and "b" the list is 0, 1, 3, 4; for an empty text it is just 0.
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    bounds.append(0);
    while (finder.toNextBoundary() > 0)
        bounds.append(finder.position());
    if (bounds.last() != text.size())
        bounds.append(text.size());
    return bounds;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

} // namespace

void runOnMain(std::function<void()> action)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
}

void runOnMainAfter(std::function<void()> action, double seconds)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application the action is dropped, whereas runOnMain() runs it at once on the
    // calling thread.
    if (!app)
        return;
    // 1.5 seconds gives 1500; a negative delay becomes 0, and a long one is capped before the cast
    // could overflow int.
    const int ms = int(std::clamp(seconds * 1000.0, 0.0, double(INT_MAX)));
    QMetaObject::invokeMethod(
        app,
        [action = std::move(action), ms] {
            // The delay is counted from when the application's event loop reaches this call, not
            // from the caller's request.
            QTimer::singleShot(ms, QCoreApplication::instance(), action);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> sleepSeconds(double seconds)
{
    const auto ms = std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000.0));
    // A timer's future rather than QCoro's timer awaiter, which lives in a library of its own
    // that a command would load for it alone.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    // The timer belongs to the calling thread, which needs a running event loop or the coroutine
    // never resumes. The callback shares ownership of the promise because QPromise cannot be
    // copied.
    QTimer::singleShot(ms, [promise] { promise->finish(); });
    co_await done;
}

QString randomEmoji()
{
    // The block holds seven symbols that are no emoji (two weather signs, five ribbons and
    // marks): no emoji font draws them, so a tile showed a box. They are never drawn.
    static const QList<char32_t> emoji = [] {
        constexpr std::array<char32_t, 7> notEmoji {
            0x1F322, 0x1F323, 0x1F394, 0x1F395, 0x1F398, 0x1F39C, 0x1F39D};
        QList<char32_t> out;
        for (char32_t c = 0x1F300; c <= 0x1F3F0; ++c) {
            if (std::find(notEmoji.cbegin(), notEmoji.cend(), c) == notEmoji.cend())
                out << c;
        }
        return out;
    }();
    // Of the 241 code points in the range 234 remain, so the index runs from 0 to 233.
    const char32_t codePoint = emoji.at(QRandomGenerator::global()->bounded(int(emoji.size())));
    return QString::fromUcs4(&codePoint, 1);
}

QString trimmingWhitespaceAndControls(const QString &text)
{
    // The order shows in the result: for U+0001, a space and "a", trimmed() finds nothing to
    // remove, then the control goes and the space stays.
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    qsizetype end = trimmed.size();
    while (start < end && isControl(trimmed[start]))
        ++start;
    while (end > start && isControl(trimmed[end - 1]))
        --end;
    return trimmed.mid(start, end - start);
}

QString firstWords(const QString &text, qsizetype n)
{
    // A negative count would make mid() below return all the pieces.
    n = std::max<qsizetype>(n, 0);
    const QString head = substring(text, 0, n);
    const QStringList pieces = text.split(QLatin1Char(' '));
    if (pieces.size() < 2)
        return head;
    return pieces.mid(0, std::min(n, pieces.size())).join(QLatin1Char(' '));
}

QList<QRegularExpressionMatch> keyValueMatches(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(\\S+)=([^;]+)"));
    QList<QRegularExpressionMatch> out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

std::optional<QRegularExpression> makeRegularExpression(
    const QString &pattern, QRegularExpression::PatternOptions options, QString *error)
{
    QRegularExpression re(pattern, options);
    if (!re.isValid()) {
        if (error)
            *error = re.errorString();
        return std::nullopt;
    }
    return re;
}

qsizetype characterCount(const QString &text)
{
    return characterBoundaries(text).size() - 1;
}

QString substring(const QString &text, qsizetype from, qsizetype to)
{
    const QList<qsizetype> bounds = characterBoundaries(text);
    const qsizetype count = bounds.size() - 1;
    from = std::clamp<qsizetype>(from, 0, count);
    to = std::clamp<qsizetype>(to, 0, count);
    if (to <= from)
        return {};
    // The list has count + 1 entries, so both clamped offsets are valid indexes, count itself
    // being the end of the text.
    return text.mid(bounds[from], bounds[to] - bounds[from]);
}

QString substringFrom(const QString &text, qsizetype from)
{
    return substring(text, from, std::numeric_limits<qsizetype>::max());
}

QString substringLength(const QString &text, qsizetype start, qsizetype length)
{
    if (length <= 0)
        return {};
    // The range is [start, start + length), clamped to the text afterwards.
    const qsizetype max = std::numeric_limits<qsizetype>::max();
    // Saturates where the sum would overflow. A negative start uses up part of the length: start
    // -2 with length 5 ends at 3, giving the first three characters.
    const qsizetype end = start > 0 && length > max - start ? max : start + length;
    return substring(text, start, end);
}

} // namespace quillora
