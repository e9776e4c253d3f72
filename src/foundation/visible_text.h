#pragma once

#include <QString>

namespace quillora {

// A title (or any short text from outside) as it is shown: the invisible format characters —
// zero-width spaces and joiners, bidi marks, embeddings, overrides and isolates, the byte order
// mark, tag characters — become visible escapes ("\u200b", "\u202e"), so two different texts
// never look the same and none reverses what follows it. A joiner between two characters
// outside ASCII (an emoji sequence, a Persian word) is kept. The stored text is not changed.
[[nodiscard]] QString withVisibleFormatCharacters(const QString &text);

} // namespace quillora
