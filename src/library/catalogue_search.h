#pragma once

#include <QString>
#include <QStringList>

namespace quillora {

// The keywords of a search text: the pieces between white space and line breaks. A text of
// white space alone has none, and then everything matches.
[[nodiscard]] QStringList searchKeywords(const QString &text);

// Whether every keyword is a case-sensitive substring of at least one of the fields (different
// keywords may match different fields).
[[nodiscard]] bool matchesAllKeywords(
    const QStringList &keywords, std::initializer_list<const QString *> fields);

} // namespace quillora
