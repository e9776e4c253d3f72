#pragma once

#include "bots/bot_request.h"
#include "chat/view_model.h"
#include "screens/context_message_list_model.h"
#include "screens/phrase_list_model.h"
#include "store/bot.h"
#include "window/edit_param.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class CoreDataStack;

// The state of the bot editor sheet: private copies of one bot's context messages, phrases
// and request body, written back only by save().
class BotEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillora::ContextMessageListModel *contextMessages READ contextMessages CONSTANT)
    Q_PROPERTY(quillora::PhraseListModel *phrases READ phrases CONSTANT)
    // The conversation whose bot is edited: setting it opens that bot, and the save goes
    // through it, so the conversation sends with the edits at once.
    Q_PROPERTY(quillora::ViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY botChanged)
    Q_PROPERTY(QStringList paramKeys READ paramKeys NOTIFY paramsChanged)
    // Key to value text of the request body.
    Q_PROPERTY(QVariantMap params READ paramsMap NOTIFY paramsChanged)
    Q_PROPERTY(QStringList modelNames READ modelNames NOTIFY botChanged)
    // {method, scheme, host, path} of the stored request; empty texts without one.
    Q_PROPERTY(QVariantMap address READ address NOTIFY botChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY blockChanged)
    // Why save is off: a value the request body cannot take.
    Q_PROPERTY(QString blockText READ blockText NOTIFY blockChanged)
    // The store's text when the last save failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit BotEditor(QObject *parent = nullptr);
    explicit BotEditor(CoreDataStack *store, QObject *parent = nullptr);

    void open(const Bot &bot);
    [[nodiscard]] const Bot &bot() const { return m_bot; }
    [[nodiscard]] ViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(ViewModel *viewModel);

    [[nodiscard]] ContextMessageListModel *contextMessages() { return &m_contextMessages; }
    [[nodiscard]] PhraseListModel *phrases() { return &m_phrases; }
    // Sorted by code point.
    [[nodiscard]] QStringList paramKeys() const { return m_params.keys(); }
    [[nodiscard]] QVariantMap paramsMap() const;
    [[nodiscard]] QStringList modelNames() const;
    [[nodiscard]] QVariantMap address() const;
    [[nodiscard]] bool canSave() const { return m_blockText.isEmpty(); }
    [[nodiscard]] QString blockText() const { return m_blockText; }
    [[nodiscard]] QString errorText() const { return m_errorText; }
    [[nodiscard]] const std::optional<StoredRequest> &storedRequestEdit() const { return m_stored; }

    Q_INVOKABLE QString paramValue(const QString &key) const { return m_params.value(key); }
    // "model", "stop", "switch", "slider" or "" (a key shown without a control).
    Q_INVOKABLE QString controlKind(const QString &key) const;
    // The row's descriptor as EditParam::toVariant() gives it; empty without one.
    Q_INVOKABLE QVariantMap descriptor(const QString &key) const;
    // Only for a user's change: opening the sheet writes nothing.
    Q_INVOKABLE void setParam(const QString &value, const QString &key);
    // One store transaction; a failure keeps every edit and sets errorText.
    Q_INVOKABLE bool save();

signals:
    void botChanged();
    void paramsChanged();
    void blockChanged();
    void errorTextChanged();
    void saved(const quillora::Bot &bot);

private:
    [[nodiscard]] bool hasTypedBody() const;
    [[nodiscard]] std::optional<EditParam> findDescriptor(const QString &key) const;
    void setBlockText(const QString &text);
    void setErrorText(const QString &text);

    CoreDataStack *m_store = nullptr;
    QPointer<ViewModel> m_viewModel;
    Bot m_bot;
    std::optional<StoredRequest> m_stored;
    BodyParameters m_params;
    BodyParameters m_openedParams;
    ContextMessageListModel m_contextMessages;
    PhraseListModel m_phrases;
    QString m_blockText;
    QString m_errorText;
};

} // namespace quillora
