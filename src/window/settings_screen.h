#pragma once

#include "window/edit_param.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// What the settings sheet edits beyond AppSettings' keys, and what it lists: the relay switch
// and the custom host, the secret key (written, never read back), the organisation, the model
// names, the parameter rows and the support links. Every write goes to its key at once.
class SettingsScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool relayMode READ relayMode WRITE setRelayMode NOTIFY relayModeChanged)
    Q_PROPERTY(QString customHost READ customHost WRITE setCustomHost NOTIFY customHostChanged)
    Q_PROPERTY(
        QString organization READ organization WRITE setOrganization NOTIFY organizationChanged)
    Q_PROPERTY(QStringList modelNames READ modelNames CONSTANT)
    Q_PROPERTY(int maxTokensLimit READ maxTokensLimit CONSTANT)
    Q_PROPERTY(QVariantList params READ params CONSTANT)
    // The support links that have an address: [{label, url}], in their order.
    Q_PROPERTY(QVariantList links READ links CONSTANT)
    Q_PROPERTY(QString creditText READ creditText CONSTANT)
    Q_PROPERTY(QUrl termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QUrl privacyUrl READ privacyUrl CONSTANT)

public:
    explicit SettingsScreen(QObject *parent = nullptr);

    [[nodiscard]] bool relayMode() const;
    void setRelayMode(bool on);
    [[nodiscard]] QString customHost() const;
    // An empty field stores the empty text; the client then uses the public host.
    void setCustomHost(const QString &host);
    [[nodiscard]] QString organization() const;
    void setOrganization(const QString &organization);
    // Writes the key to the secret store; an empty text removes it.
    Q_INVOKABLE void setApiKey(const QString &key);

    // The catalogue's five chat models, then the server's extra models not listed yet.
    [[nodiscard]] static QStringList modelNames();
    // The upper end of the maximum-tokens row: the context limit of "gpt-3.5-turbo", never
    // below the row's lower end of 256.
    [[nodiscard]] static int maxTokensLimit();
    [[nodiscard]] static QList<EditParam> editParams();
    [[nodiscard]] QVariantList params() const;
    [[nodiscard]] static QVariantList links();
    [[nodiscard]] static QString creditText();
    [[nodiscard]] static QUrl termsUrl();
    [[nodiscard]] static QUrl privacyUrl();

    static constexpr int kMinMaxTokens = 256;

Q_SIGNALS:
    void relayModeChanged();
    void customHostChanged();
    void organizationChanged();
};

} // namespace quillora
