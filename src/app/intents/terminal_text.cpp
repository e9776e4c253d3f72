/*
 * Looks for the first control character and rewrites the text only from there on, so ordinary text
 * is not rebuilt. Both paths end in withVisibleFormatCharacters().
 */
#include "app/intents/terminal_text.h"

#include "foundation/visible_text.h"

namespace quillora {

namespace {

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\t') || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

} // namespace

QString terminalSafe(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !isControl(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return withVisibleFormatCharacters(text);
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isControl(c))
            out.append(QChar(c));
        else if (c < 0x80)
            out.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        else
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
    }
    return withVisibleFormatCharacters(out);
}

} // namespace quillora
