#pragma once

#include <QList>
#include <QString>

namespace quillora {

// Stand-in for a crash and usage reporting client. No such client ships with this build, so
// reporting stays off whatever is asked: start() only records the request and says in the log
// whether a service was configured. It returns at once and never sends anything.
class UsageReporting
{
public:
    enum class Service { Analytics, Crashes };

    static void start(const QString &appSecret, const QList<Service> &services);

    [[nodiscard]] static bool startRequested();
    [[nodiscard]] static QList<Service> requestedServices();
    [[nodiscard]] static bool isSending() { return false; }
};

} // namespace quillora
