#pragma once

#include <QString>

namespace quillora::json {

// A JSON reader gives a lone half of a surrogate pair as that UTF-16 unit, so halves sent in
// two pieces join again when the pieces are appended. Once nothing more is appended, a half
// still alone is no character: it becomes U+FFFD, as a JavaScript client shows it.
[[nodiscard]] bool containsLoneSurrogate(QStringView text);
// Returns whether any was replaced.
bool replaceLoneSurrogates(QString &text);

} // namespace quillora::json
