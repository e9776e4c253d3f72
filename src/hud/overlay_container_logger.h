#pragma once

#include <QString>
#include <optional>

namespace quillora {

enum class OverlayContainerLogType { debug, info, notice, error, fault };

[[nodiscard]] QString rawValue(OverlayContainerLogType type);
// Exactly one of the five case names; anything else gives no value.
[[nodiscard]] std::optional<OverlayContainerLogType> overlayContainerLogTypeFromRaw(
    QStringView raw);

class OverlayContainerLoggerProtocol
{
public:
    virtual ~OverlayContainerLoggerProtocol() = default;
    virtual void log(OverlayContainerLogType type, const QString &message) = 0;
};

// Writes "[TYPE] : message" lines to standard output.
class OverlayContainerDefaultLogger : public OverlayContainerLoggerProtocol
{
public:
    void log(OverlayContainerLogType type, const QString &message) override;
    [[nodiscard]] static QString line(OverlayContainerLogType type, const QString &message);
};

} // namespace quillora
