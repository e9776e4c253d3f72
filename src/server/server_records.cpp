/*
 * Holds the non-template side of the server records: the log and banner steps behind the
 * envelope's result(), user hashing, the choice of an image variant, and integers that arrive as
 * numbers or text. An envelope error is logged with its text, while data is logged only as being
 * present. Input that cannot be used comes back as nullopt, so callers check the optional.
 */
#include "server/server_records.h"

#include "server/logging.h"
#include "server/server_notices.h"

#include "json/record_decoders.h"
#include <QHashFunctions>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace quillora {

namespace detail {
void logEnvelopeError(const QString &error)
{
    qCDebug(lcServer).noquote() << "❌ 出错啦！"
                                << "❌ 出错啦！ " + error;
}

void logEnvelopeData()
{
    qCDebug(lcServer) << "✅ APIResonse result(): data present";
}

void showEnvelopeText(const QString &text)
{
    ServerNotices::showMessage(text, 2.5);
}
} // namespace detail

namespace {
// Mixes in presence before the text, because an absent text and an empty one compare unequal and
// should not hash alike by design.
size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    seed = qHashMulti(seed, value.has_value() ? 1 : 0);
    if (value)
        seed = qHash(*value, seed);
    return seed;
}
} // namespace

QString QuilloraUser::description() const
{
    return QString::fromUtf8(QJsonDocument(toServer()).toJson(QJsonDocument::Indented));
}

// Covers exactly the two members that operator== compares; hashing another one would let equal
// users land in different buckets.
size_t qHash(const QuilloraUser &user, size_t seed)
{
    return hashOptional(user.UserName, hashOptional(user.Avatar, seed));
}

std::optional<QString> UploadImageResponse::preferredVariant() const
{
    if (!result || !result->variants)
        return std::nullopt;
    return pickImageVariant(*result->variants);
}

std::optional<QString> pickImageVariant(const QStringList &variants)
{
    // Two full passes, so order in the list does not outrank the kind: for "x/thumbnail",
    // "x/public" the second entry wins.
    for (const QString &v : variants) {
        if (v.contains(QLatin1String("/public")))
            return v;
    }
    for (const QString &v : variants) {
        if (v.contains(QLatin1String("/thumbnail")))
            return v;
    }
    return std::nullopt;
}

std::optional<qint64> IntTransform::fromJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bounds are -2^63, which fits, and 2^63, which does not; casting a double outside
        // them would be undefined. Fractions are cut toward zero, so -2.7 gives -2.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        // Leading blanks, a sign, then digits up to the first other character; no digits give 0
        // and values past the range give its end.
        const QString t = value.toString();
        qsizetype i = 0;
        while (i < t.size() && t.at(i).isSpace())
            ++i;
        bool negative = false;
        if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+')) {
            negative = t.at(i) == u'-';
            ++i;
        }
        quint64 magnitude = 0;
        bool overflow = false;
        for (; i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i) {
            const unsigned digit = t.at(i).unicode() - u'0';
            // Tested before multiplying, since unsigned arithmetic would wrap silently. With
            // magnitude 1844674407370955161, digit 5 still fits and gives the quint64 maximum,
            // while digit 6 sets overflow.
            if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
        if (negative) {
            if (overflow || magnitude > maxPositive + 1)
                return std::numeric_limits<qint64>::min();
            // A magnitude of 2^63 is valid only as a negative number and has no positive qint64 to
            // negate, so the minimum is returned directly.
            return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min()
                                                : -qint64(magnitude);
        }
        if (overflow || magnitude > maxPositive)
            return std::numeric_limits<qint64>::max();
        return qint64(magnitude);
    }
    return std::nullopt;
}

QJsonValue IntTransform::toJson(const std::optional<qint64> &value)
{
    // Undefined rather than null: inserting it into a QJsonObject leaves the key out.
    if (!value)
        return QJsonValue::Undefined;
    return double(*value);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::QuilloraUser)
QUILLORA_JSON_RECORD(quillora::QuilloraExtraSetting)
QUILLORA_JSON_RECORD(quillora::UploadImageResponse)
