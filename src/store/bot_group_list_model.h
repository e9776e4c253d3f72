#pragma once

#include "store/bot_group.h"
#include "store/store_list_model.h"

namespace quillora {

// The bot groups of the store, in the store's order, fetched again after each change of groups.
class BotGroupListModel : public quillora::StoreListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole };
    Q_ENUM(Role)

    explicit BotGroupListModel(QObject *parent = nullptr);
    explicit BotGroupListModel(CoreDataStack *stack, QObject *parent = nullptr);

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const BotGroup &group(int row) const { return m_groups.at(row); }

protected:
    [[nodiscard]] qsizetype size() const override { return m_groups.size(); }
    void refresh() override;

private:
    QList<BotGroup> m_groups;
};

} // namespace quillora
