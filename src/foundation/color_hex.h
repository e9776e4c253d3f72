#pragma once

#include <QColor>
#include <QString>

namespace quillora {

// The one reader and writer of colour text in the program (stored bots, gallery entries, the
// views). Text is "RGB", "RRGGBB" or "AARRGGBB", other characters trimmed from the ends; the
// digits are read as a prefix, so "FF-88-00" reads as FF. Any other length gives the opaque
// marker colour (1, 1, 0).
[[nodiscard]] QColor colorFromHex(const QString &hex);
// "RRGGBB" for an opaque colour, else "AARRGGBB", so that the reader gets the colour back.
[[nodiscard]] QString hexString(const QColor &color);

} // namespace quillora
