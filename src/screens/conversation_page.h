#pragma once

#include "chat/view_model.h"
#include "screens/phrase_list_model.h"
#include "window/page.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quillora {

class CoreDataStack;

// QML reaches the conversation engine of a page through this page; the engine's own module
// registers it, this names it for the screens' type information.
struct ViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(quillora::ViewModel)
    QML_ANONYMOUS
};

// The screen of one conversation. It reads the whole record from the store, owns the
// conversation engine for it, keeps the presentation state of the screen (select mode, the
// selection, the export flags) and runs the screen's actions. The views over it live in
// ChatListView.qml, which owns it. Without a bot there is no engine and the screen shows its
// placeholder.
class ConversationPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The store's identifier of the bot (its object address); empty for none.
    Q_PROPERTY(QString botId READ botId WRITE setBotId NOTIFY botChanged)
    // The window's page (a chat page with its bot, or none) that the window hands every screen.
    Q_PROPERTY(quillora::Page page READ page WRITE setPage NOTIFY botChanged)
    Q_PROPERTY(quillora::ViewModel *viewModel READ viewModel NOTIFY botChanged)
    Q_PROPERTY(bool hasBot READ hasBot NOTIFY botChanged)
    // The page is the detail column's screen: its engine answers the send hot key.
    Q_PROPERTY(bool current READ isCurrent WRITE setCurrent NOTIFY currentChanged)
    // The view is on screen: only a shown, current page's engine has the focus.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // The window the view is in: its title follows the current conversation.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

    // The bot as the screen shows it; every one follows the engine's bot.
    Q_PROPERTY(QString title READ title NOTIFY botEdited)
    // The title as it is shown: its invisible characters made visible.
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY botEdited)
    Q_PROPERTY(bool favorited READ favorited NOTIFY botEdited)
    Q_PROPERTY(QString emptyStateHint READ emptyStateHint NOTIFY botEdited)
    // The bot's saved phrases, in list order.
    Q_PROPERTY(quillora::PhraseListModel *phrases READ phrases CONSTANT)
    Q_PROPERTY(QString modelName READ modelName NOTIFY botEdited)
    Q_PROPERTY(bool expensiveModel READ expensiveModel NOTIFY botEdited)
    // Images can be attached only for exactly this model.
    Q_PROPERTY(bool acceptsImages READ acceptsImages NOTIFY botEdited)
    Q_PROPERTY(QStringList modelNames READ modelNames NOTIFY botEdited)
    // The user's picture for the input bar.
    Q_PROPERTY(QString avatarText READ avatarText CONSTANT)
    // Relay mode ("use_azure_api"): a global setting, not the conversation's.
    Q_PROPERTY(bool azureAPI READ azureAPI NOTIFY azureAPIChanged)

    // Select mode and the ticked rows' ids, in the order they were ticked.
    Q_PROPERTY(bool isEditing READ isEditing WRITE setEditing NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool exportImage READ exportImage NOTIFY exportChanged)
    Q_PROPERTY(bool exportingMulti READ exportingMulti NOTIFY exportChanged)

public:
    // Past this many pixels an exported picture is refused rather than grabbed.
    static constexpr qint64 kMaxExportPixels = 60'000'000;
    Q_PROPERTY(double maxExportPixels READ maxExportPixels CONSTANT)

    explicit ConversationPage(QObject *parent = nullptr);
    ~ConversationPage() override;

    // Tests and the program may name the store before the bot; the shared one otherwise.
    void setStore(CoreDataStack *store) { m_store = store; }
    // Shows this bot: its whole record is read from the store first.
    void setBot(const std::optional<Bot> &bot);

    [[nodiscard]] Page page() const { return m_page; }
    void setPage(const Page &page);
    [[nodiscard]] QString botId() const;
    void setBotId(const QString &id);
    [[nodiscard]] ViewModel *viewModel() const { return m_viewModel.get(); }
    [[nodiscard]] bool hasBot() const { return bool(m_viewModel); }
    [[nodiscard]] bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    [[nodiscard]] bool isShown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] bool favorited() const;
    [[nodiscard]] QString emptyStateHint() const;
    [[nodiscard]] PhraseListModel *phrases() { return &m_phrases; }
    [[nodiscard]] QString modelName() const;
    [[nodiscard]] bool expensiveModel() const;
    [[nodiscard]] bool acceptsImages() const;
    [[nodiscard]] QStringList modelNames() const;
    [[nodiscard]] bool azureAPI() const;
    [[nodiscard]] QString avatarText() const;

    [[nodiscard]] bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    [[nodiscard]] QStringList selection() const { return m_selection; }
    [[nodiscard]] bool exportImage() const { return m_exportImage; }
    [[nodiscard]] bool exportingMulti() const { return m_exportingMulti; }
    [[nodiscard]] double maxExportPixels() const { return double(kMaxExportPixels); }

    // --- select mode
    Q_INVOKABLE bool isSelected(const QString &rowId) const { return m_selection.contains(rowId); }
    // A tick or an untick in select mode; nothing outside it.
    Q_INVOKABLE void toggleSelection(const QString &rowId);
    Q_INVOKABLE void resetSelection();
    Q_INVOKABLE void deleteSelectedRows();
    // Leaves select mode (the selection stays) and makes the base prompt of the bot's base
    // messages and the ticked exchanges in time order.
    Q_INVOKABLE void useSelectionAsPrompts();

    // --- menu and bar
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void rename(const QString &title);
    Q_INVOKABLE void saveAsTemplate();
    Q_INVOKABLE void selectModel(const QString &name);
    Q_INVOKABLE void switchConversationMode();
    Q_INVOKABLE void deleteAllMessages();
    // Writes the bot file for sharing; an empty url (and the reason shown) when it could not.
    Q_INVOKABLE QUrl writeBotFile();

    // --- saved phrases: the first use only explains the gestures.
    Q_INVOKABLE bool firstUseGate();
    Q_INVOKABLE void sendPhrase(const QString &displayName, const QString &content);
    Q_INVOKABLE void appendPhrase(const QString &displayName, const QString &content);
    [[nodiscard]] static QString phraseText(const QString &displayName, const QString &content);

    // A tap on the list or a row: the editor gives up the keyboard ("HiddenTextKeyBoard").
    Q_INVOKABLE void hideKeyboard();

    // --- rows
    Q_INVOKABLE void retryRow(const QString &rowId, bool again);
    Q_INVOKABLE void removeRow(const QString &rowId);

    // --- export: begin, then the view grabs its copy and hands the picture to finish.
    // false when there is nothing to export (the message is shown and the flags reset).
    Q_INVOKABLE bool startImageExport();
    // The rows the export copy shows: the ticked ones in ticking order, or all.
    Q_INVOKABLE QVariantList exportRows() const;
    // The grab is done: a null picture (or one past the pixel cap) fails the export.
    Q_INVOKABLE void exportGrabFailed();
    // The grabbed picture: false (and the export failed) for none or one past the cap.
    Q_INVOKABLE bool acceptExportImage(const QVariant &image);
    // The save dialog's answer; a cancelled dialog ends the export without a word.
    Q_INVOKABLE void imageExportSaved(bool success, bool cancelled = false);

    // --- attachments from the file dialog: HEIC and HEIF become PNG files first.
    Q_INVOKABLE void attachImages(const QList<QUrl> &files);
    Q_INVOKABLE void attachFailed(const QString &description);

    // A title-only banner for this screen (the HUD unless a test listens to noticeShown).
    Q_INVOKABLE void notice(const QString &title, double seconds = 2.5);

    // The user-facing texts of the screen.
    static QString untitledText();
    static QString noKeyText();
    static QString templateSavedText();
    static QString exportingText();
    static QString nothingToExportText();
    static QString exportFailedText();
    static QString exportSavedText();
    static QString saveFailedText();
    static QString firstUseText();
    static QString pickerFailedText(const QString &description);

Q_SIGNALS:
    void botChanged();
    void botEdited();
    void currentChanged();
    void shownChanged();
    void windowChanged();
    void azureAPIChanged();
    void selectionChanged();
    void exportChanged();
    void noticeShown(const QString &title, double seconds);
    // "HiddenTextKeyBoard" was posted, by anyone.
    void keyboardHidden();

private:
    void releaseViewModel();
    // Reads the exchanges before those the engine holds, when it holds only the newest.
    void loadOlderExchanges();
    void dropHiddenAttachments();
    static QCoro::Task<> convertAttached(
        QPointer<ConversationPage> self, QList<QUrl> files, int attach);
    // Removes the PNGs made of HEIF pictures that are no longer attached (sent, replaced or
    // dropped); all of them when `all`.
    void removeMadePictures(bool all = false);
    void updateFocus();
    void setExport(bool image, bool multi);
    [[nodiscard]] QList<MessageRow> rowsOf(const QStringList &ids) const;

    void updateWindowTitle();
    void updatePhrases();

    CoreDataStack *m_store = nullptr;
    Page m_page;
    std::unique_ptr<ViewModel> m_viewModel;
    PhraseListModel m_phrases;
    QPointer<QQuickWindow> m_window;
    bool m_current = false;
    bool m_shown = true;
    bool m_editing = false;
    QStringList m_selection;
    bool m_exportImage = false;
    bool m_exportingMulti = false;
    // Counts attachImages calls: a conversion that a later call overtook is dropped.
    int m_attach = 0;
    QStringList m_madePictures;
};

} // namespace quillora
