#pragma once

#include "store/core_data_stack.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace quillora {

// What every live view of the store does: find its stack (CoreDataStack::shared() when none
// was given; a given stack that is gone is not replaced), and call refresh on a later turn of
// the event loop after changes of the watched kinds, once however many arrive.
class StoreChangeWatch
{
    Q_DISABLE_COPY_MOVE(StoreChangeWatch)

public:
    StoreChangeWatch(QObject *owner, CoreDataStack *stack, CoreDataStack::Changes watched,
        std::function<void()> refresh);

    CoreDataStack *stack();
    void schedule();
    void setWatched(CoreDataStack::Changes watched) { m_watched = watched; }

private:
    QObject *m_owner;
    QPointer<CoreDataStack> m_stack;
    bool m_stackGiven = false;
    CoreDataStack::Changes m_watched;
    std::function<void()> m_refresh;
    bool m_connected = false;
    bool m_pending = false;
};

// What the store's live lists (bots, groups, and the exchanges and phrases of one bot) share:
// the stack they read, the changes they refetch on, and one fetch per turn of the event loop
// however many changes arrive. For the short lists, replace() keeps the same rows as they are
// and replaces other rows as a whole; the bot list applies its rows by id instead.
// Subclasses name it quillora::StoreListModel: QML's type files find the base only so.
class StoreListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;

Q_SIGNALS:
    void countChanged();
    void fetchFailed(const QString &message);

protected:
    // Without a stack the model reads CoreDataStack::shared().
    StoreListModel(CoreDataStack *stack, CoreDataStack::Changes watched, QObject *parent);

    [[nodiscard]] virtual qsizetype size() const = 0;
    // Fetches and hands the rows to replace(); called on a later turn of the event loop.
    virtual void refresh() = 0;

    CoreDataStack *stack() { return m_watch.stack(); }
    void scheduleRefresh() { m_watch.schedule(); }
    // The changes that refetch from now on.
    void setWatched(CoreDataStack::Changes watched) { m_watch.setWatched(watched); }

    template<class T> void replace(QList<T> &rows, QList<T> next)
    {
        if (rows == next)
            return;
        const qsizetype oldCount = rows.size();
        beginResetModel();
        rows = std::move(next);
        endResetModel();
        if (rows.size() != oldCount)
            Q_EMIT countChanged();
    }

private:
    StoreChangeWatch m_watch;
};

// A live list of the rows of one bot, named by its id as views show it (Bot::idString()).
// It refetches on the given changes and on changes of bots; a bot that is gone, or an empty
// id, leaves the list empty.
class BotRowsListModel : public quillora::StoreListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString botId READ botId WRITE setBotId NOTIFY botIdChanged)

public:
    [[nodiscard]] QString botId() const { return m_botId; }
    void setBotId(const QString &botId);

Q_SIGNALS:
    void botIdChanged();

protected:
    BotRowsListModel(CoreDataStack *stack, CoreDataStack::Changes watched, QObject *parent)
        : StoreListModel(stack, watched | CoreDataStack::BotsChanged, parent)
    {
    }

    // The whole bot, or nothing without reading the store when no id is set.
    [[nodiscard]] std::optional<Bot> fetchBot();

private:
    QString m_botId;
};

} // namespace quillora
