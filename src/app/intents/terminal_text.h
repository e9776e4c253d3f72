#pragma once

#include <QString>

namespace quillora {

// Text from outside (an answer, an error page, a stored title) made harmless for a terminal:
// every control character but line feed and tab — ESC, CR, BEL, DEL and the C1 controls that
// start window-title, clipboard (OSC 52) or screen-clearing sequences — is shown as a visible
// escape ("\x1b", "\u009b"), so the text can no longer drive the terminal; so are the
// invisible format characters (bidi overrides, zero-width spaces) that would reorder or hide it.
[[nodiscard]] QString terminalSafe(const QString &text);

} // namespace quillora
