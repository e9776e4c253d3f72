/*
 * Converts the decoder's current JSON value to a requested C++ type, even where the JSON type
 * differs, as with a number held in text. The scalar conversions try several ways to unbox the
 * value in a fixed order, and the first that succeeds wins; when none does, the default declared
 * through the decoder is used. Text and number parsing sits in free helpers that report failure
 * with an empty optional, so a failed parse simply moves on to the next attempt. The optional
 * variants run the plain conversions inside one wrapper that handles null and decoding errors.
 */
#include "json/transformer.h"

#include "json/decoder.h"
#include <QTimeZone>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace quillora::json {

namespace {

// An optional sign and decimal digits, nothing else; out of range fails.
template<class I> std::optional<I> parseIntegerText(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text and a lone sign both end up here, since neither has a digit.
    if (i == text.size())
        return std::nullopt;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        // The test runs before the multiplication because unsigned arithmetic would wrap silently.
        // With 1844674407370955161 read so far, a next digit 5 still fits and gives the largest
        // quint64, while a 6 is refused.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // Text such as -0 is accepted for unsigned types too, so this must come before they refuse
        // a minus sign.
        if (magnitude == 0)
            return I(0);
        if constexpr (std::is_unsigned_v<I>) {
            return std::nullopt;
        } else {
            if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                return std::nullopt;
            // A magnitude of 2^63 has no positive qint64 form, so the smallest value is named
            // directly instead of being reached by negation.
            const qint64 value = magnitude == quint64(std::numeric_limits<qint64>::max()) + 1
                ? std::numeric_limits<qint64>::min()
                : -qint64(magnitude);
            // The narrowing check belongs to the target type: for qint8, -128 passes and -129
            // fails.
            if (!std::in_range<I>(value))
                return std::nullopt;
            return I(value);
        }
    }
    if (!std::in_range<I>(magnitude))
        return std::nullopt;
    return I(magnitude);
}

// The whole text is one number in the C locale (decimal, hexadecimal, inf, nan); an
// overflowing text reads as infinity and an underflowing one as zero.
template<class F> std::optional<F> parseFloatingText(const QString &text)
{
    // strtof_l and strtod_l skip leading white space by themselves, so it has to be refused
    // beforehand.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    // With ASCII alone, the Latin-1 copy below has exactly one byte per character and loses
    // nothing.
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
    // Created once and kept for the life of the process. It keeps the decimal separator a point
    // whatever locale the program runs in.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    char *end = nullptr;
    F value;
    if constexpr (std::is_same_v<F, float>)
        value = strtof_l(begin, &end, cLocale);
    else
        value = strtod_l(begin, &end, cLocale);
    // Parsing must have consumed every byte: 12px stops after the 2 and fails, and text without a
    // number stops at the start.
    if (end != begin + bytes.size())
        return std::nullopt;
    return value;
}

// Gives the fewest digits that read back as the same F. A float nearest to 0.1 becomes the text
// 0.1, which parsed as a double gives 0.1, where a direct cast would give 0.10000000149011612.
template<class F> QByteArray shortestText(F value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, written.ptr - buffer);
}

// The printed form of a double: shortest round-trip digits, whole values with ".0", exponent
// notation for very large and very small magnitudes.
QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Zero compares equal to negative zero, so only the sign bit can tell which text to print.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    // The scientific form is made first just to learn the decimal exponent, which then selects the
    // notation. 1234.5 gives 1.2345e+03, so the exponent is 3 and the fixed form 1234.5 is
    // printed.
    const auto written
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString scientific = QString::fromLatin1(buffer, written.ptr - buffer);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(e + 1).toInt();
    // The limits are exact: 0.0001 stays fixed while 0.00001 becomes 1e-05, and 1e15 prints as
    // 1000000000000000.0 while 1e16 becomes 1e+16.
    if (exponent < -4 || exponent >= 16) {
        const QString mantissa = scientific.left(e);
        const QString digits
            = QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
        return mantissa + QLatin1Char('e') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
            + digits;
    }
    const auto fixed
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, fixed.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// y, t or a digit 1 to 9 after white space, a sign and zeros: true, yes, 1, 10 read true.
bool textIsTrue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    // Nothing left means the text was empty, blank, a lone sign or only zeros, all of which read
    // false. A text like 0.5 gets past this but stops at the point, and is false as well.
    if (i == text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('y') || c == QLatin1Char('Y') || c == QLatin1Char('t')
        || c == QLatin1Char('T') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// Tries text, boolean, float and double in that order. Text that is not a number does not end the
// search; it falls through to the later attempts and at last to the declared default.
template<class F> F toFloating(Decoder &decoder)
{
    if (decoder.currentValueIsNull())
        return decoder.declaredDefault<F>(F(0));
    const QJsonValue &value = decoder.currentValue();
    if (auto text = decoder.unboxString(value)) {
        if (auto number = parseFloatingText<F>(*text))
            return *number;
    }
    if (auto flag = decoder.unboxBool(value))
        return *flag ? F(1) : F(0);
    if (auto number = decoder.unboxFloat(value)) {
        if (auto parsed = parseFloatingText<F>(QString::fromLatin1(shortestText(*number))))
            return *parsed;
    }
    if (auto number = decoder.unboxDouble(value)) {
        if (auto parsed = parseFloatingText<F>(QString::fromLatin1(shortestText(*number))))
            return *parsed;
    }
    return decoder.declaredDefault<F>(F(0));
}

} // namespace

// Tries text first and a boolean second, with no attempt to unbox a number. Text must be a plain
// integer within the range of I, so 12.5 or 1e3 moves on to the boolean attempt and then to the
// declared default.
template<class I> I Transformer::toInteger(Decoder &decoder)
{
    if (decoder.currentValueIsNull())
        return decoder.declaredDefault<I>(I(0));
    const QJsonValue &value = decoder.currentValue();
    if (auto text = decoder.unboxString(value)) {
        if (!text->isEmpty()) {
            if (auto number = parseIntegerText<I>(*text))
                return *number;
        }
    }
    if (auto flag = decoder.unboxBool(value))
        return *flag ? I(1) : I(0);
    return decoder.declaredDefault<I>(I(0));
}

// Null is settled before convert runs, so the null branches of the plain conversions are not
// reached from here. A DecodingError becomes an empty optional, while other exceptions pass
// through. When convert falls back to a default it returns normally, and the result then holds
// that default instead of being empty.
template<class T, class Fn> std::optional<T> Transformer::optionalOf(Decoder &decoder, Fn &&convert)
{
    if (decoder.currentValueIsNull())
        return decoder.declaredDefaultOptional<T>();
    try {
        return convert();
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

// Null reads as false without consulting the declared default, which is used only when the value
// is neither a number nor text. Any nonzero number is true, 0.5 included.
bool Transformer::toBool(Decoder &decoder)
{
    if (decoder.currentValueIsNull())
        return false;
    const QJsonValue &value = decoder.currentValue();
    if (auto number = decoder.unboxInteger<qint64>(value))
        return *number != 0;
    if (auto number = decoder.unboxDouble(value))
        return *number != 0.0;
    // Every text gets an answer here, so an unrecognised word reads false and does not reach the
    // default.
    if (auto text = decoder.unboxString(value))
        return textIsTrue(text->toLower());
    return decoder.declaredDefault<bool>(false);
}

int Transformer::toInt(Decoder &decoder)
{
    return toInteger<int>(decoder);
}
// The width decides what is in range: the text 200 is refused here but accepted by toUInt8.
qint8 Transformer::toInt8(Decoder &decoder)
{
    return toInteger<qint8>(decoder);
}
qint16 Transformer::toInt16(Decoder &decoder)
{
    return toInteger<qint16>(decoder);
}
qint64 Transformer::toInt64(Decoder &decoder)
{
    return toInteger<qint64>(decoder);
}
uint Transformer::toUInt(Decoder &decoder)
{
    return toInteger<uint>(decoder);
}
quint8 Transformer::toUInt8(Decoder &decoder)
{
    return toInteger<quint8>(decoder);
}
quint16 Transformer::toUInt16(Decoder &decoder)
{
    return toInteger<quint16>(decoder);
}
quint64 Transformer::toUInt64(Decoder &decoder)
{
    return toInteger<quint64>(decoder);
}
float Transformer::toFloat(Decoder &decoder)
{
    return toFloating<float>(decoder);
}
double Transformer::toDouble(Decoder &decoder)
{
    return toFloating<double>(decoder);
}

// The integer attempt comes before the double one so that whole numbers print without a fraction,
// 5 and not 5.0. Doubles that do not unbox as integers use numberText, so 1e20 becomes 1e+20.
QString Transformer::toString(Decoder &decoder)
{
    if (decoder.currentValueIsNull())
        return decoder.declaredDefault<QString>(QString());
    const QJsonValue &value = decoder.currentValue();
    if (auto number = decoder.unboxInteger<qint64>(value))
        return QString::number(*number);
    if (auto number = decoder.unboxDouble(value))
        return numberText(*number);
    if (auto flag = decoder.unboxBool(value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return decoder.declaredDefault<QString>(QString());
}

QDateTime Transformer::toDate(Decoder &decoder)
{
    const QJsonValue &value = decoder.currentValue();
    std::optional<double> number;
    if (auto integer = decoder.unboxInteger<qint64>(value))
        number = double(*integer);
    else if (auto floating = decoder.unboxDouble(value))
        number = *floating;
    else if (auto text = decoder.unboxString(value))
        number = parseFloatingText<double>(*text);
    // 2^63 and beyond cannot be cut to a whole count; such a number is no date.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 0x1p63)
        return decoder.declaredDefault<QDateTime>(decoder.dateDefault());
    // The cast cuts toward zero, so 1700000000.9 counts as 1700000000. The range test above must
    // come first, because converting a double that does not fit qint64 is undefined.
    const qint64 whole = qint64(*number);
    // Seconds and milliseconds are told apart by size: counts from 1e11 on are milliseconds
    // (1973 onwards), smaller ones seconds (up to the year 5138), whatever the clock says.
    const qint64 seconds
        = (whole >= 100'000'000'000LL || whole <= -100'000'000'000LL) ? whole / 1000 : whole;
    // The limit is 100 million days either side of 1970. Only millisecond counts can exceed it, as
    // values taken as seconds stay below 1e11 in size.
    if (seconds > 8'640'000'000'000LL || seconds < -8'640'000'000'000LL)
        return decoder.declaredDefault<QDateTime>(decoder.dateDefault());
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The current value is not examined; whatever it holds, the result is the declared default.
QByteArray Transformer::toData(Decoder &decoder)
{
    return decoder.declaredDefault<QByteArray>(QByteArray());
}

QUrl Transformer::toURL(Decoder &decoder)
{
    if (decoder.currentValueIsNull())
        return decoder.declaredDefault<QUrl>(QUrl());
    const auto text = decoder.unboxString(decoder.currentValue());
    if (!text)
        return decoder.declaredDefault<QUrl>(QUrl());
    // The address keeps its case: paths and queries are case-sensitive.
    const QUrl url(*text, QUrl::StrictMode);
    // Text that strict parsing refuses, such as a file name with a space, is taken as a local
    // path. Relative text like notes.txt is a valid URL and is returned without a file scheme.
    // Empty text goes to fromLocalFile, which yields an empty URL.
    if (!text->isEmpty() && url.isValid())
        return url;
    return QUrl::fromLocalFile(*text);
}

// The lambda may capture by reference because optionalOf calls it before returning. Null takes the
// declared optional default here, not the fixed false of toBool.
std::optional<bool> Transformer::toOptionalBool(Decoder &d)
{
    return optionalOf<bool>(d, [&] { return toBool(d); });
}
std::optional<int> Transformer::toOptionalInt(Decoder &d)
{
    return optionalOf<int>(d, [&] { return toInt(d); });
}
std::optional<qint8> Transformer::toOptionalInt8(Decoder &d)
{
    return optionalOf<qint8>(d, [&] { return toInt8(d); });
}
std::optional<qint16> Transformer::toOptionalInt16(Decoder &d)
{
    return optionalOf<qint16>(d, [&] { return toInt16(d); });
}
std::optional<qint64> Transformer::toOptionalInt64(Decoder &d)
{
    return optionalOf<qint64>(d, [&] { return toInt64(d); });
}
std::optional<uint> Transformer::toOptionalUInt(Decoder &d)
{
    return optionalOf<uint>(d, [&] { return toUInt(d); });
}
std::optional<quint8> Transformer::toOptionalUInt8(Decoder &d)
{
    return optionalOf<quint8>(d, [&] { return toUInt8(d); });
}
std::optional<quint16> Transformer::toOptionalUInt16(Decoder &d)
{
    return optionalOf<quint16>(d, [&] { return toUInt16(d); });
}
std::optional<quint64> Transformer::toOptionalUInt64(Decoder &d)
{
    return optionalOf<quint64>(d, [&] { return toUInt64(d); });
}
std::optional<float> Transformer::toOptionalFloat(Decoder &d)
{
    return optionalOf<float>(d, [&] { return toFloat(d); });
}
std::optional<double> Transformer::toOptionalDouble(Decoder &d)
{
    return optionalOf<double>(d, [&] { return toDouble(d); });
}
std::optional<QString> Transformer::toOptionalString(Decoder &d)
{
    return optionalOf<QString>(d, [&] { return toString(d); });
}
// Null ends in optionalOf, so dateDefault comes into play only for a value that is present but
// gives no usable date.
std::optional<QDateTime> Transformer::toOptionalDate(Decoder &d)
{
    return optionalOf<QDateTime>(d, [&] { return toDate(d); });
}
std::optional<QByteArray> Transformer::toOptionalData(Decoder &d)
{
    return optionalOf<QByteArray>(d, [&] { return toData(d); });
}
// An empty string gives an optional that holds an empty URL, not an empty optional.
std::optional<QUrl> Transformer::toOptionalURL(Decoder &d)
{
    return optionalOf<QUrl>(d, [&] { return toURL(d); });
}

} // namespace quillora::json
