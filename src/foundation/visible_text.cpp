#include "foundation/visible_text.h"

namespace quillora {

namespace {

// The code point starting at i and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

bool isHidden(const QString &text, qsizetype i, char32_t cp, qsizetype length)
{
    if (QChar::category(cp) != QChar::Other_Format)
        return false;
    // Zero-width (non-)joiners shape emoji sequences and scripts such as Persian; between
    // ASCII characters they only hide a difference.
    if (cp == 0x200C || cp == 0x200D) {
        const bool after = i > 0 && text.at(i - 1).unicode() >= 0x80;
        const bool before = i + length < text.size() && text.at(i + length).unicode() >= 0x80;
        return !(after && before);
    }
    return true;
}

} // namespace

QString withVisibleFormatCharacters(const QString &text)
{
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto [cp, length] = codePointAt(text, i);
        if (isHidden(text, i, cp, length)) {
            if (!changed) {
                out = text.left(i);
                changed = true;
            }
            out += cp > 0xFFFF ? QStringLiteral("\\U%1").arg(uint(cp), 8, 16, QLatin1Char('0'))
                               : QStringLiteral("\\u%1").arg(uint(cp), 4, 16, QLatin1Char('0'));
        } else if (changed) {
            out += QStringView(text).mid(i, length);
        }
        i += length;
    }
    return changed ? out : text;
}

} // namespace quillora
