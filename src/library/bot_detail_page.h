#pragma once

#include "chat/view_model.h"
#include "screens/context_message_list_model.h"
#include "screens/phrase_list_model.h"
#include "store/bot.h"
#include "store/core_data_stack.h"
#include "store/mock_bot.h"
#include "window/page.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quillora {

// The detail screen of one bot before a chat with it: a stored bot (a template) by its id,
// read again whenever the store changes, or a gallery bot held in a MockBot. It owns a preview
// conversation (speech off) for the stored exchanges, renames, and "使用" stores a new
// conversation from the bot and opens it. The views over it live in BotDetail.qml, which owns
// it.
class BotDetailPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window's page: Page.botDetail (a stored bot) or Page.galleryDetail (a gallery bot).
    Q_PROPERTY(quillora::Page page READ page WRITE setPage NOTIFY pageChanged)
    // A stored bot by its store address, as an alternative to the page.
    Q_PROPERTY(QString botId READ botId WRITE setBotId NOTIFY pageChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY recordChanged)
    // The name editor's first text: the title when the screen was made, else "未命名".
    Q_PROPERTY(QString initialName READ initialName NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordChanged)
    // The raw API type, or "暂无类型".
    Q_PROPERTY(QString typeText READ typeText NOTIFY recordChanged)
    Q_PROPERTY(quillora::ContextMessageListModel *contextMessages READ contextMessages CONSTANT)
    Q_PROPERTY(quillora::PhraseListModel *phrases READ phrases CONSTANT)
    // The record has a phrase list (an empty one too).
    Q_PROPERTY(bool hasPhrases READ hasPhrases NOTIFY recordChanged)
    // The preview conversation; null without a record.
    Q_PROPERTY(quillora::ViewModel *viewModel READ viewModel NOTIFY pageChanged)
    // {method, scheme, host, path} of a stored request that decodes; empty otherwise.
    Q_PROPERTY(QVariantMap request READ request NOTIFY recordChanged)
    // The request body as a json code block of Markdown; empty when it cannot be shown.
    Q_PROPERTY(QString bodyMarkdown READ bodyMarkdown NOTIFY recordChanged)

public:
    explicit BotDetailPage(QObject *parent = nullptr);
    ~BotDetailPage() override;

    // Tests may name their own store; the shared one otherwise.
    void setStore(CoreDataStack *store) { m_store = store; }

    [[nodiscard]] Page page() const { return m_page; }
    void setPage(const Page &page);
    [[nodiscard]] QString botId() const;
    void setBotId(const QString &id);

    // The record as it is now: the store's, or the gallery bot held.
    [[nodiscard]] std::optional<Bot> record() const;
    [[nodiscard]] bool hasRecord() const { return record().has_value(); }
    [[nodiscard]] QString initialName() const { return m_initialName; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString typeText() const;
    [[nodiscard]] ContextMessageListModel *contextMessages() { return &m_contextMessages; }
    [[nodiscard]] PhraseListModel *phrases() { return &m_phrases; }
    [[nodiscard]] bool hasPhrases() const { return m_hasPhrases; }
    [[nodiscard]] ViewModel *viewModel() const { return m_viewModel.get(); }
    [[nodiscard]] QVariantMap request() const;
    [[nodiscard]] QString bodyMarkdown() const;

    // Gives the bot the title as typed (an empty one too). A stored bot gets only its title
    // written on the record as the store has it now; a gallery bot's held bot is renamed.
    Q_INVOKABLE bool confirmRename(const QString &title);
    // Stores a new conversation from the bot as it is now and opens it; the bot shown stays.
    // A refusal is shown with the store's text.
    Q_INVOKABLE bool startChat();

    static QString untitledText();
    static QString noTypeText();

Q_SIGNALS:
    void pageChanged();
    void recordChanged();
    void noticeShown(const QString &title);

private:
    void show(std::optional<WrappedID> storedId, std::unique_ptr<MockBot> gallery);
    void reload();
    void notice(const QString &title);
    [[nodiscard]] CoreDataStack &store() const;

    QPointer<CoreDataStack> m_store;
    Page m_page;
    std::optional<WrappedID> m_storedId;
    std::unique_ptr<MockBot> m_gallery;
    // The stored record as last read.
    std::optional<Bot> m_record;
    std::unique_ptr<ViewModel> m_viewModel;
    QString m_initialName;
    ContextMessageListModel m_contextMessages;
    PhraseListModel m_phrases;
    bool m_hasPhrases = false;
    QMetaObject::Connection m_storeConnection;
};

} // namespace quillora
