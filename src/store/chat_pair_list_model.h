#pragma once

#include "store/store_list_model.h"
#include "store/user_chat_gpt_pair.h"

namespace quillora {

// The stored exchanges of one bot, oldest first, fetched again after each change of exchanges
// or bots. A bot that is gone leaves the list empty.
class ChatPairListModel : public BotRowsListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        UserTextRole,
        UserImagesRole,
        GptTextRole,
        GptImagesRole,
        TotalTokensRole, // the exchange's token count, or nothing when it was not counted
        TimestampRole,
        ResSuccessRole,
    };
    Q_ENUM(Role)

    explicit ChatPairListModel(QObject *parent = nullptr);
    explicit ChatPairListModel(CoreDataStack *stack, QObject *parent = nullptr);

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const UserChatGPTPair &pair(int row) const { return m_pairs.at(row); }

protected:
    [[nodiscard]] qsizetype size() const override { return m_pairs.size(); }
    void refresh() override;

private:
    QList<UserChatGPTPair> m_pairs;
};

} // namespace quillora
