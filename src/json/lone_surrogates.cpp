/*
 * Finds surrogate halves that have no partner, with one forward scan shared by the test and the
 * in-place replacement.
 */
#include "json/lone_surrogates.h"

namespace quillora::json {

namespace {

qsizetype nextLoneSurrogate(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Steps over the pair's low half, which would otherwise be reported as alone.
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

} // namespace

bool containsLoneSurrogate(QStringView text)
{
    return nextLoneSurrogate(text, 0) >= 0;
}

bool replaceLoneSurrogates(QString &text)
{
    qsizetype at = nextLoneSurrogate(text, 0);
    if (at < 0)
        return false;
    while (at >= 0) {
        text[at] = QChar::ReplacementCharacter;
        // One unit replaces one unit, so the size and later indexes stay valid.
        at = nextLoneSurrogate(text, at + 1);
    }
    return true;
}

} // namespace quillora::json
