/*
 * Decides when a paged list should fetch more and schedules that load through AppTimer, keyed by
 * the list's id.
 */
#include "ui/load_more.h"

#include "foundation/app_timer.h"

#include <QJSValue>
#include <QUuid>
#include <cmath>

namespace quillora {

std::optional<LoadingMoreStatus::Status> LoadingMoreStatus::fromRaw(qint64 raw)
{
    // Relies on the enumerators being consecutive; 3 or -1 gives nullopt.
    if (raw < WaitingMore || raw > NoMore)
        return std::nullopt;
    return Status(raw);
}

bool LoadMoreTrigger::reached(double minY, double visibleHeight)
{
    if (std::isnan(minY) || std::isnan(visibleHeight))
        return false;
    // With 600 visible, a top at 570 triggers and 571 does not.
    return minY <= visibleHeight - 30;
}

bool LoadMoreTrigger::scheduleLoad(const QString &listId, std::function<void()> load)
{
    return AppTimer::throttleByIdentifier(std::chrono::milliseconds(200),
        QStringLiteral("queue_list_more.") + listId, nullptr, std::move(load));
}

bool LoadMoreTrigger::schedule(const QString &listId, const QJSValue &load) const
{
    // The lambda holds its own copy of the function for the delayed call. A value that is not
    // callable still takes the throttle slot, then does nothing.
    return scheduleLoad(listId, [load]() mutable {
        if (load.isCallable())
            load.call();
    });
}

QString LoadMoreTrigger::newListId() const
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace quillora
