#pragma once

#include "store/store_list_model.h"
#include "store/user_common_word.h"

namespace quillora {

// The saved phrases of one bot, oldest first, fetched again after each change of phrases or
// bots. A bot that is gone leaves the list empty.
class CommonWordListModel : public BotRowsListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, ContentRole, TimestampRole };
    Q_ENUM(Role)

    explicit CommonWordListModel(QObject *parent = nullptr);
    explicit CommonWordListModel(CoreDataStack *stack, QObject *parent = nullptr);

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const UserCommonWord &word(int row) const { return m_words.at(row); }

protected:
    [[nodiscard]] qsizetype size() const override { return m_words.size(); }
    void refresh() override;

private:
    QList<UserCommonWord> m_words;
};

} // namespace quillora
