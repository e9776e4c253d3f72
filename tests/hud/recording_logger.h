#pragma once

#include "hud/overlay_container_logger.h"

#include <QList>
#include <QString>
#include <utility>

namespace quillora::test {

// Keeps every line the manager lets through its logging gate.
class RecordingLogger : public OverlayContainerLoggerProtocol
{
public:
    void log(OverlayContainerLogType type, const QString &message) override
    {
        lines.append({type, message});
    }
    [[nodiscard]] QStringList messages() const
    {
        QStringList out;
        for (const auto &line : lines)
            out.append(line.second);
        return out;
    }
    QList<std::pair<OverlayContainerLogType, QString>> lines;
};

} // namespace quillora::test
