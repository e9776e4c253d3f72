#pragma once

#include "store/store_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// How many bots one of the sidebar's lists holds ("conversaion", "templet" or "star"), counted
// by the store and again on a later turn after each change of bots or groups. Where a count is
// all a view shows, this spares a list model holding every bot's record.
class BotCount : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString listKey READ listKey WRITE setListKey NOTIFY listKeyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit BotCount(QObject *parent = nullptr);
    // A count over the given stack; without one it uses CoreDataStack::shared().
    explicit BotCount(CoreDataStack *stack, QObject *parent = nullptr);

    [[nodiscard]] QString listKey() const { return m_listKey; }
    void setListKey(const QString &key);
    [[nodiscard]] int count() const { return m_count; }

Q_SIGNALS:
    void listKeyChanged();
    void countChanged();
    void countFailed(const QString &message);

private:
    void recount();

    StoreChangeWatch m_watch;
    QString m_listKey;
    int m_count = 0;
};

} // namespace quillora
