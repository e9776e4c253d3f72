#pragma once

#include "store/bot.h"
#include "store/bot_fetch_request.h"
#include "store/bot_type.h"
#include "store/store_list_model.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quillora {

// A live list of bots for a view: the bots of one list, newest first, fetched from the store
// and fetched again after each change of the store, or a fixed list of bots given by the
// caller (a preview, a catalogue). Every list is applied on a later turn of the event loop;
// a list with the same bots in the same order changes nothing but the rows whose fields
// differ. The first list resets the model (a view shows it without row animations); later
// ones insert, move and remove rows, so the view keeps its position.
class BotListModel : public StoreListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString listKey READ listKey WRITE setListKey NOTIFY listKeyChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ApiTypeRole,
        FavoritedRole,
        TimestampRole,
        BasePromptRole,
        ContextNumRole,
        AccompanyWithContextRole,
    };
    Q_ENUM(Role)

    explicit BotListModel(QObject *parent = nullptr);
    // A model over the given stack; without one it uses CoreDataStack::shared().
    explicit BotListModel(CoreDataStack *stack, QObject *parent = nullptr);

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Live mode: show the bots this request matches. Nothing does nothing.
    void setRequest(std::optional<BotFetchRequest> request);
    [[nodiscard]] std::optional<BotFetchRequest> request() const { return m_request; }
    // Live mode for one of the sidebar's lists; a group that cannot be found leaves the list
    // as it is and reports fetchFailed().
    void setBotType(const BotType &type);
    // "conversaion", "templet" or "star", for views.
    [[nodiscard]] QString listKey() const { return m_listKey; }
    void setListKey(const QString &key);

    // Fixed mode: show exactly these bots; the store is not read.
    void setMockBots(QList<Bot> bots);

    // The row's bot as listed (its phrases and exchanges are not loaded).
    [[nodiscard]] const Bot &bot(int row) const { return m_bots.at(row); }
    [[nodiscard]] Q_INVOKABLE QString idAt(int row) const;
    [[nodiscard]] Q_INVOKABLE int indexOfId(const QString &id) const;

Q_SIGNALS:
    void listKeyChanged();

protected:
    [[nodiscard]] qsizetype size() const override { return m_bots.size(); }
    void refresh() override;

private:
    void apply(QList<Bot> bots);

    std::optional<BotFetchRequest> m_request;
    std::optional<QList<Bot>> m_mock;
    QString m_listKey;
    QList<Bot> m_bots;
    bool m_firstApplied = false;
};

} // namespace quillora
