#pragma once

#include "store/bot.h"
#include "store/bot_card.h"
#include "store/bot_fetch_request.h"
#include "store/bot_type.h"
#include "store/store_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace quillora {

// A live list of bots for a view: the bots of one list, newest first, fetched from the store
// and fetched again after each change of the store, or a fixed list of bots given by the
// caller (a preview, a catalogue). Every list is applied on a later turn of the event loop;
// a list with the same bots in the same order changes nothing but the rows whose fields
// differ. The first list resets the model (a view shows it without row animations); later
// ones insert, move and remove rows, so the view keeps its position.
// With cards on, every row also carries what a bot's card shows (the newest exchange, the
// phrases' titles, the model, the avatar), and exchanges and phrases refresh the list too.
// A list of a store file is read on a worker thread, one read at a time; a card list's first
// screenful is read at once, so the first frame shows it, and the rest joins it then.
class BotListModel : public quillora::StoreListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString listKey READ listKey WRITE setListKey NOTIFY listKeyChanged)
    Q_PROPERTY(bool cards READ cards WRITE setCards NOTIFY cardsChanged)
    // Whether the first list (of cards, its first screenful) has arrived.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    // The cards read before the rest of the list: more than a window's column shows.
    static constexpr int kFirstScreenful = 40;

    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ApiTypeRole,
        FavoritedRole,
        TimestampRole,
        BasePromptRole,
        ContextNumRole,
        AccompanyWithContextRole,
        // The cards' roles; optional fields come as texts (empty when absent) with a has… role.
        HasTitleRole,
        LastQuestionRole,
        LastAnswerRole,
        HasExchangeRole,
        PhraseTitlesRole,
        HasPhrasesRole,
        ModelIdRole,
        AvatarRole,
        HasAvatarRole,
        DateTimeTextRole,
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

    [[nodiscard]] bool loaded() const { return m_firstApplied; }
    [[nodiscard]] bool cards() const { return m_cards; }
    void setCards(bool cards);
    // The model id a card shows, from the row's bot and card (a card of the store names its
    // request's model in place of the request); the bots module's per-bot cache in the
    // program. Without one the model id is empty.
    using ModelIdSource = std::function<QString(const Bot &, const BotCardDetails &)>;
    void setModelIdSource(ModelIdSource source);

    // The store this list reads; none in fixed mode without a stack.
    [[nodiscard]] CoreDataStack *store() { return m_mock ? nullptr : stack(); }
    // The texts a search reads of these rows: from the store in one statement, or from the
    // fixed list's records.
    [[nodiscard]] StoreResult<QList<BotSearchTexts>> searchTexts(const QList<int> &rows);
    [[nodiscard]] const BotRevision &revision(int row) const
    {
        return m_rows.at(row).card.revision;
    }

    // The row's bot as listed (its phrases and exchanges are not loaded, nor a card's stored
    // request and base prompt: it is not to be written back).
    [[nodiscard]] const Bot &bot(int row) const { return m_rows.at(row).bot; }
    [[nodiscard]] Q_INVOKABLE QString idAt(int row) const;
    [[nodiscard]] Q_INVOKABLE int indexOfId(const QString &id) const;

Q_SIGNALS:
    void listKeyChanged();
    void cardsChanged();
    void loadedChanged();

protected:
    [[nodiscard]] qsizetype size() const override { return m_rows.size(); }
    void refresh() override;

private:
    void apply(QList<ListedBot> rows);
    void readInBackground();
    void take(StoreResult<QList<ListedBot>> rows);

    std::optional<BotFetchRequest> m_request;
    std::optional<QList<Bot>> m_mock;
    QString m_listKey;
    QList<ListedBot> m_rows;
    bool m_firstApplied = false;
    bool m_cards = false;
    bool m_reading = false;
    bool m_readAgain = false;
    ModelIdSource m_modelId;
};

} // namespace quillora
