/*
 * Splits a search text into keywords and tests fields against them; both functions keep the case
 * as given.
 */
#include "catalogue_search.h"

#include <algorithm>

namespace quillora {

QStringList searchKeywords(const QString &text)
{
    QStringList keywords;
    qsizetype start = -1;
    // The extra step at i == size acts as a closing space, so the last keyword is kept: "ab c"
    // gives "ab" and "c".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // QChar::isSpace covers the Unicode space separators, tabs and line breaks.
        const bool boundary = i == text.size() || text.at(i).isSpace();
        if (boundary) {
            if (start >= 0)
                keywords.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return keywords;
}

bool matchesAllKeywords(const QStringList &keywords, std::initializer_list<const QString *> fields)
{
    // all_of is true for an empty list; a null field pointer simply matches nothing.
    return std::all_of(keywords.cbegin(), keywords.cend(), [&fields](const QString &keyword) {
        return std::any_of(fields.begin(), fields.end(), [&keyword](const QString *field) {
            return field && field->contains(keyword, Qt::CaseSensitive);
        });
    });
}

} // namespace quillora
