#pragma once

#include <QObject>
#include <QQmlEngine>
#include <optional>

namespace quillora {

// What a paged list's footer shows.
class LoadingMoreStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")

public:
    enum Status { WaitingMore = 0, Loading = 1, NoMore = 2 };
    Q_ENUM(Status)

    [[nodiscard]] static std::optional<Status> fromRaw(qint64 raw);
};

// The footer's trigger: the waiting text's top at or above 30 points over the bottom of the
// visible area. The load runs 200 ms later, throttled per list, so two lists both load.
class LoadMoreTrigger : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    [[nodiscard]] static bool reached(double minY, double visibleHeight);
    // Throttled under `listId`; answers whether this request was taken.
    static bool scheduleLoad(const QString &listId, std::function<void()> load);

    Q_INVOKABLE bool isReached(double minY, double visibleHeight) const
    {
        return reached(minY, visibleHeight);
    }
    // Calls `load` (a JS function) once, 200 ms after the first request of this list.
    Q_INVOKABLE bool schedule(const QString &listId, const QJSValue &load) const;
    Q_INVOKABLE QString newListId() const;
};

} // namespace quillora
