#pragma once

#include "support/account_table_translator.h"
#include "support/fake_product_server.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <memory>

namespace quillora {
class SettingsStore;
}

// What the account's view tests need beyond QML: a stored user, a product server on
// 127.0.0.1 with set answers, picture files, the banners shown, and screenshots.
class AccountTestHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList banners READ banners NOTIFY bannersChanged)

public:
    AccountTestHelper();
    ~AccountTestHelper() override;

    [[nodiscard]] QStringList banners() const { return m_banners; }

    Q_INVOKABLE void setDark(bool dark);
    // Stores a signed-in user: the server record and the authentication record as JSON.
    Q_INVOKABLE void signIn(const QVariantMap &server, const QVariantMap &hanko = {});
    Q_INVOKABLE void signOut();
    Q_INVOKABLE QVariant storedUserName() const;
    Q_INVOKABLE QVariant storedAvatar() const;
    Q_INVOKABLE void clearBanners();
    // With false the build names no login site (no login page, no profile page).
    Q_INVOKABLE void setLoginSite(bool configured);

    // The envelope the server answers a path with (without "/api"); data undefined leaves it out.
    Q_INVOKABLE void answer(const QString &path, const QVariant &data, bool success = true);
    Q_INVOKABLE void answerUpload(const QStringList &variants);
    Q_INVOKABLE int requests(const QString &path) const;
    Q_INVOKABLE QVariantMap lastBody(const QString &path) const;
    // The size of the PNG in the last avatar upload, or an invalid size.
    Q_INVOKABLE QSize uploadedPictureSize() const;

    Q_INVOKABLE QUrl writePicture(int width, int height, const QString &name);
    Q_INVOKABLE QUrl writeFile(const QString &name, const QString &content);
    // Entries of the account texts' table while the helper lives (or until cleared).
    Q_INVOKABLE void setAccountTexts(const QVariantMap &entries);
    Q_INVOKABLE QString clipboard() const;
    Q_INVOKABLE void setClipboard(const QString &text);

    // build/screenshots/account/<name>-light.png or -dark.png, by the current look (<name>-gl-...
    // when drawn with OpenGL).
    Q_INVOKABLE QString screenshotPath(const QString &name) const;

Q_SIGNALS:
    void bannersChanged();

private:
    void addBanner(const QString &title);

    QTemporaryDir m_dir;
    std::unique_ptr<quillora::SettingsStore> m_settings;
    quillora::test::FakeProductServer m_server;
    QHash<QString, quillora::test::FakeAnswer> m_answers;
    QStringList m_banners;
    std::unique_ptr<quillora::test::AccountTableTranslator> m_table;
    // Sign-outs made by signIn()/signOut() whose delayed banner has not come yet.
    int m_fixtureSignOuts = 0;
};
