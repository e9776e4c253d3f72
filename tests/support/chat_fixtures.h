#pragma once

#include <QByteArray>
#include <QString>

namespace quillora::test {

// A whole (not streamed) chat-completions answer with one choice holding `text`.
[[nodiscard]] QByteArray chatCompletionBody(const QString &text);

// Makes the store file at `path` refuse every new bot (an insert trigger), as a full or broken
// disk would. False when the file could not be changed.
[[nodiscard]] bool refuseBotInserts(const QString &path);

} // namespace quillora::test
