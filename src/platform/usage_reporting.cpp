/*
 * Keeps the last crash and usage reporting request in one process-wide record and logs whether a
 * secret came with it; the two getters read that record back.
 */
#include "platform/usage_reporting.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReporting, "quillora.platform.reporting", QtInfoMsg)

namespace quillora {

namespace {

struct State
{
    bool requested = false;
    QList<UsageReporting::Service> services;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void UsageReporting::start(const QString &appSecret, const QList<Service> &services)
{
    // A later call replaces the whole list rather than adding to it, while the flag has no way
    // back to false.
    state().requested = true;
    state().services = services;
    // The secret itself is never logged.
    if (appSecret.isEmpty())
        qCInfo(lcReporting) << "crash and usage reporting off: no service configured";
    else
        qCInfo(lcReporting) << "crash and usage reporting configured, but this build has no "
                               "client; nothing is sent";
}

bool UsageReporting::startRequested()
{
    return state().requested;
}

QList<UsageReporting::Service> UsageReporting::requestedServices()
{
    return state().services;
}

} // namespace quillora
