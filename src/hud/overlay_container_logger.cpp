/*
 * Turns log types into their names and back, and writes formatted lines to standard output. Both
 * directions use one table, so a name that rawValue returns is also accepted when parsed.
 */
#include "hud/overlay_container_logger.h"

#include <array>
#include <cstdio>

namespace quillora {

namespace {
// Indexed by the enum's numeric value, so the order must match OverlayContainerLogType.
constexpr std::array logTypeNames {u"debug", u"info", u"notice", u"error", u"fault"};
}

QString rawValue(OverlayContainerLogType type)
{
    const auto &name = logTypeNames[static_cast<size_t>(type)];
    return QString::fromUtf16(name);
}

std::optional<OverlayContainerLogType> overlayContainerLogTypeFromRaw(QStringView raw)
{
    for (size_t i = 0; i < logTypeNames.size(); ++i) {
        if (raw == QStringView(logTypeNames[i]))
            return static_cast<OverlayContainerLogType>(i);
    }
    return std::nullopt;
}

QString OverlayContainerDefaultLogger::line(OverlayContainerLogType type, const QString &message)
{
    return QLatin1Char('[') + rawValue(type).toUpper() + QStringLiteral("] : ") + message
        + QLatin1Char('\n');
}

void OverlayContainerDefaultLogger::log(OverlayContainerLogType type, const QString &message)
{
    std::fputs(line(type, message).toUtf8().constData(), stdout);
    // Flushed per line, so output shows promptly even through a pipe.
    std::fflush(stdout);
}

} // namespace quillora
