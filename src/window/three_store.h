#pragma once

#include "store/core_data_stack.h"
#include "window/page.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quillora {

enum class BotAPIType;

// The one selection state of the three-column window: the page of the content (middle)
// column, which is also the sidebar's selection, and the page of the detail column. Writing a
// page equal to the one shown announces nothing, so the column keeps its screen. A "NewChat"
// notification stores a new conversation and opens it. GUI thread only.
class ThreeStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A Page, or undefined for none.
    Q_PROPERTY(
        QVariant contentID READ contentIDValue WRITE setContentIDValue NOTIFY contentIDChanged)
    Q_PROPERTY(QVariant detailID READ detailIDValue WRITE setDetailIDValue NOTIFY detailIDChanged)
    Q_PROPERTY(QVariant fourthID READ fourthIDValue WRITE setFourthIDValue NOTIFY fourthIDChanged)
    // The sidebar list's identity; nothing changes it.
    Q_PROPERTY(int deselectSeed READ deselectSeed NOTIFY deselectSeedChanged)

public:
    static ThreeStore &shared();
    static ThreeStore *create(QQmlEngine *, QJSEngine *);

    // A selection state of its own over the given store (tests); shared() uses the
    // program's store.
    explicit ThreeStore(CoreDataStack *store, QObject *parent = nullptr);

    [[nodiscard]] CoreDataStack &store() const;
    void setStore(CoreDataStack *store) { m_store = store; }

    [[nodiscard]] const std::optional<Page> &contentID() const { return m_contentID; }
    void setContentID(const std::optional<Page> &page);
    [[nodiscard]] const std::optional<Page> &detailID() const { return m_detailID; }
    void setDetailID(const std::optional<Page> &page);
    [[nodiscard]] const std::optional<Page> &fourthID() const { return m_fourthID; }
    void setFourthID(const std::optional<Page> &page);
    [[nodiscard]] int deselectSeed() const { return m_deselectSeed; }

    // The sidebar's selection: the content page (or none), and the detail column closes.
    Q_INVOKABLE void selectContent(const QVariant &page);
    // Opens the stored conversation in the detail column with its whole record.
    Q_INVOKABLE void openChat(const QString &botId);

    // Empties the detail column when it shows this bot (a conversation or a stored bot's
    // detail). Bots are matched by id alone: the store renews a bot's time stamp on every
    // update, and a deleted bot must not stay open because it was edited before.
    void clearDetailIfShowing(const std::optional<Bot> &bot);
    Q_INVOKABLE void clearDetailIfShowing(const QString &botId);

    // A new stored conversation, opened in the detail column. With a robot: its name, its
    // prompt as the system message, its phrases and greeting, and the content column shows
    // the conversations. A store that refuses the bot is reported in a banner.
    void newChat(BotAPIType apiType, const GPTRobot &robot);
    void newChat(BotAPIType apiType);

    // Where refusals are reported (title); the HUD by default.
    using NoticeSink = std::function<void(const QString &title)>;
    void setNoticeSink(NoticeSink sink) { m_noticeSink = std::move(sink); }

Q_SIGNALS:
    void contentIDChanged();
    void detailIDChanged();
    void fourthIDChanged();
    void deselectSeedChanged();

private:
    [[nodiscard]] QVariant contentIDValue() const { return pageToVariant(m_contentID); }
    void setContentIDValue(const QVariant &page) { setContentID(pageFromVariant(page)); }
    [[nodiscard]] QVariant detailIDValue() const { return pageToVariant(m_detailID); }
    void setDetailIDValue(const QVariant &page) { setDetailID(pageFromVariant(page)); }
    [[nodiscard]] QVariant fourthIDValue() const { return pageToVariant(m_fourthID); }
    void setFourthIDValue(const QVariant &page) { setFourthID(pageFromVariant(page)); }

    void handleNewChat(const QVariant &object);
    // Stores the bot as a conversation and gives back its whole record.
    std::optional<Bot> store(const Bot &bot);
    void notify(const QString &title) const;

    QPointer<CoreDataStack> m_store;
    bool m_storeGiven = false;
    std::optional<Page> m_contentID;
    std::optional<Page> m_detailID;
    std::optional<Page> m_fourthID;
    int m_deselectSeed = 0;
    NoticeSink m_noticeSink;
};

} // namespace quillora
