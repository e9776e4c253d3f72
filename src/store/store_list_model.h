#pragma once

#include "store/core_data_stack.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// What the store's live lists (bots, groups, and the exchanges and phrases of one bot) share:
// the stack they read, the changes they refetch on, and one fetch per turn of the event loop
// however many changes arrive. For the short lists, replace() keeps the same rows as they are
// and replaces other rows as a whole; the bot list applies its rows by id instead.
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

    CoreDataStack *stack();
    void scheduleRefresh();
    // The changes that refetch from now on.
    void setWatched(CoreDataStack::Changes watched) { m_watched = watched; }

    template<class T>
    void replace(QList<T> &rows, QList<T> next)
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
    QPointer<CoreDataStack> m_stack;
    bool m_stackGiven = false; // a given stack that is gone is not replaced by the shared one
    CoreDataStack::Changes m_watched;
    bool m_connected = false;
    bool m_refreshPending = false;
};

// A live list of the rows of one bot, named by its id as views show it (Bot::idString()).
// It refetches on the given changes and on changes of bots; a bot that is gone, or an empty
// id, leaves the list empty.
class BotRowsListModel : public StoreListModel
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
