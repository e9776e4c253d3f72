/*
 * Converts between colour text and QColor. Reading trims the ends, scans the leading hexadecimal
 * digits into one integer and lets the length of the trimmed text choose how that integer is cut
 * into channels. Writing rounds each channel to two digits and puts alpha first, in the order the
 * reader expects.
 */
#include "foundation/color_hex.h"

#include <cmath>
#include <limits>

namespace quillora {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads hexadecimal digits from the start, after an optional 0x, up to the first other
// character; no digit reads as 0 and a number too long for 64 bits saturates.
quint64 scanHexPrefix(QStringView text)
{
    // The prefix is skipped only when a hexadecimal digit follows; "0xg" therefore reads as the
    // single digit 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')
        && hexDigit(text[2]) >= 0)
        text = text.mid(2);
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            break;
        // Checked before the shift, which would otherwise push the top four bits out and wrap to a
        // small number.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

QString twoDigits(float component)
{
    // Rounded, not truncated: 0.5 becomes 127.5, then 128, written "80".
    const long value = std::lround(component * 255.0f);
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QColor colorFromHex(const QString &hex)
{
    qsizetype from = 0;
    qsizetype to = hex.size();
    while (from < to && !hex.at(from).isLetterOrNumber())
        ++from;
    while (to > from && !hex.at(to - 1).isLetterOrNumber())
        --to;
    const QStringView digits = QStringView(hex).mid(from, to - from);
    const quint64 value = scanHexPrefix(digits);
    const auto byte = [value](int shift) { return int((value >> shift) & 0xFF); };
    // The size counts characters, not digits read: "12-456" has six, but its value is 0x12, giving
    // red 0, green 0 and blue 18.
    switch (digits.size()) {
    case 3:
        // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and F becomes 255.
        return QColor::fromRgb(
            int((value >> 8) & 0xF) * 17, int((value >> 4) & 0xF) * 17, int(value & 0xF) * 17);
    case 6:
        return QColor::fromRgb(byte(16), byte(8), byte(0));
    case 8:
        // Alpha is first in the text but last in fromRgb(): "80FF0000" gives red 255 with alpha
        // 128.
        return QColor::fromRgb(byte(16), byte(8), byte(0), byte(24));
    default:
        return QColor::fromRgb(1, 1, 0);
    }
}

QString hexString(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const QString out = twoDigits(float(rgb.redF())) + twoDigits(float(rgb.greenF()))
        + twoDigits(float(rgb.blueF()));
    const float alpha = float(rgb.alphaF());
    if (alpha == 1.0f)
        return out;
    return twoDigits(alpha) + out;
}

} // namespace quillora
