/*
 * Ties the account singletons to a fake local server for view tests, and lets the tests set
 * answers, users and files and read back what happened. The constructor first sets the store,
 * login site, server address and token, then reloads the session. Answers lie in a table keyed by
 * the full path, which the server's handler consults on every call; the request checks search the
 * calls the server recorded. Banners from the server notices and from the session both pass
 * through addBanner(), which drops those that the helper's own sign-outs cause.
 */
#include "account_test_helper.h"

#include "account/account_session.h"
#include "foundation/settings_store.h"
#include "platform/secret_store.h"
#include "server/main_user.h"
#include "server/network_api_interactor.h"
#include "server/server_notices.h"
#include "server/user_token.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

using namespace quillora;
using test::FakeAnswer;

AccountTestHelper::AccountTestHelper()
{
    m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
    // MainUser gets a bare pointer while m_settings keeps the ownership, so the destructor has to
    // take it back.
    MainUser::setStore(m_settings.get());
    AccountConfig::configure(QStringLiteral("login.example.org"),
        QStringLiteral("https://login.example.org"),
        QStringLiteral("https://login.example.org/profile"));
    m_server.start();
    NetworkAPIInteractor::setBaseURL(m_server.baseUrl(QStringLiteral("/api")).toString());
    m_server.setHandler([this](const test::RecordedCall &call) {
        // Looked up at the time of the call, so a test can change an answer between two requests.
        // A path without an answer gets the default envelope.
        return m_answers.value(call.path, FakeAnswer::envelope());
    });
    // Read now, so that the keyring's absence is said before the first test.
    QCoro::waitFor(SecretStore::shared().load());
    UserToken::setValue(QStringLiteral("test-token"));
    ServerNotices::setPresenter([this](const QString &title, double) { addBanner(title); }, [] {});
    connect(&AccountSession::shared(), &AccountSession::bannerShown, this,
        [this](const QString &title, bool) { addBanner(title); });
    // As start-up sets it.
    Theme::setAccent(QColor(254, 93, 35));
    AccountSession::shared().reload();
}

AccountTestHelper::~AccountTestHelper()
{
    // Members are destroyed after this body, so MainUser lets go of the store before m_settings
    // deletes it.
    MainUser::setStore(nullptr);
}

void AccountTestHelper::addBanner(const QString &title)
{
    // The fixture's own sign-outs say so half a second later, whichever test runs by then.
    if (m_fixtureSignOuts > 0 && title == QCoreApplication::translate("MainUser", "😊 退出成功")) {
        // One counted sign-out swallows one banner. After two signOut() calls the count is 2: the
        // next two matching banners are dropped and a third is listed. A sign-out made through the
        // views does not raise the count, so its banner stays visible to the test.
        --m_fixtureSignOuts;
        return;
    }
    m_banners << title;
    Q_EMIT bannersChanged();
}

void AccountTestHelper::setAccountTexts(const QVariantMap &entries)
{
    // The old translator goes before a new one is built, so two never exist at once; with an empty
    // map this reset is all that happens, which clears the texts.
    m_table.reset();
    if (entries.isEmpty())
        return;
    QHash<QString, QString> table;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        table.insert(it.key(), it.value().toString());
    m_table = std::make_unique<quillora::test::AccountTableTranslator>(table);
}

void AccountTestHelper::setLoginSite(bool configured)
{
    if (configured)
        AccountConfig::configure(QStringLiteral("login.example.org"),
            QStringLiteral("https://login.example.org"),
            QStringLiteral("https://login.example.org/profile"));
    else
        AccountConfig::configure({}, {}, {});
    AccountSession::shared().reload();
}

void AccountTestHelper::clearBanners()
{
    m_banners.clear();
    Q_EMIT bannersChanged();
}

void AccountTestHelper::setDark(bool dark)
{
    Theme::shared().setDark(dark);
}

void AccountTestHelper::signIn(const QVariantMap &server, const QVariantMap &hanko)
{
    const auto user = QuilloraUser::fromServer(QJsonObject::fromVariantMap(server));
    const auto record = HankoCreateUserResponse::fromStored(QJsonObject::fromVariantMap(hanko));
    // A record that yields no value becomes a default one, so a test can leave out the second map.
    const MainUser stored(
        user.value_or(QuilloraUser {}), record.value_or(HankoCreateUserResponse {}));
    // Storing a user without an ID counts as a sign-out. The count goes up before the save, so the
    // banner is expected however early it comes.
    if (!stored.hasUserID())
        ++m_fixtureSignOuts;
    MainUser::saveCurrent(stored);
}

void AccountTestHelper::signOut()
{
    ++m_fixtureSignOuts;
    MainUser::saveCurrent(std::nullopt);
}

QVariant AccountTestHelper::storedUserName() const
{
    const auto user = MainUser::current();
    // An invalid QVariant reaches QML as undefined, both when nobody is stored and when the user
    // has no name.
    return user && user->quilloraUser.UserName ? QVariant(*user->quilloraUser.UserName)
                                               : QVariant();
}

QVariant AccountTestHelper::storedAvatar() const
{
    const auto user = MainUser::current();
    return user && user->quilloraUser.Avatar ? QVariant(*user->quilloraUser.Avatar) : QVariant();
}

void AccountTestHelper::answer(const QString &path, const QVariant &data, bool success)
{
    // A value from QML may arrive wrapped in a QJSValue; it is unwrapped into plain maps and
    // lists, which QJsonValue::fromVariant() can convert.
    const QVariant plain = data.canConvert<QJSValue>() ? data.value<QJSValue>().toVariant() : data;
    // Null is treated like undefined: both leave the data out of the envelope.
    const QJsonValue json = plain.isValid() && !plain.isNull() ? QJsonValue::fromVariant(plain)
                                                               : QJsonValue(QJsonValue::Undefined);
    m_answers.insert(QStringLiteral("/api") + path, FakeAnswer::envelope(json, success));
}

void AccountTestHelper::answerUpload(const QStringList &variants)
{
    const QJsonObject data {{"result",
        QJsonObject {{"id", "img"}, {"variants", QJsonArray::fromStringList(variants)}}}};
    m_answers.insert(QStringLiteral("/api/uploadAvtar"), FakeAnswer::envelope(data));
}

int AccountTestHelper::requests(const QString &path) const
{
    int n = 0;
    for (const auto &call : m_server.requests())
        n += call.path == QStringLiteral("/api") + path;
    return n;
}

QVariantMap AccountTestHelper::lastBody(const QString &path) const
{
    const auto &calls = m_server.requests();
    // Searched from the newest call back, so earlier requests to the same path do not matter.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->path == QStringLiteral("/api") + path)
            return it->json().toVariantMap();
    }
    return {};
}

QSize AccountTestHelper::uploadedPictureSize() const
{
    const auto &calls = m_server.requests();
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->path != QLatin1String("/api/uploadAvtar"))
            continue;
        // The one file part: its bytes start after the blank line of its headers.
        const qsizetype start = it->body.indexOf("\r\n\r\n");
        // The closing boundary starts with these bytes, and the search runs from the end, so the
        // same bytes inside the picture do no harm. With the blank line at 100 and the boundary at
        // 600, the picture is the 496 bytes from 104 on.
        const qsizetype end = it->body.lastIndexOf("\r\n--");
        if (start < 0 || end <= start)
            return {};
        const QImage image = QImage::fromData(it->body.mid(start + 4, end - start - 4), "PNG");
        return image.size();
    }
    return {};
}

QUrl AccountTestHelper::writePicture(int width, int height, const QString &name)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 110, 230));
    QPainter painter(&image);
    painter.setBrush(QColor(254, 93, 35));
    // The ellipse fills the middle half each way: for 400 by 200 its box starts at (100, 50) and
    // measures 200 by 100.
    painter.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
    // Painting has to end before the save; the painter would otherwise stay active on the image
    // until the function returns.
    painter.end();
    const QString path = m_dir.filePath(name);
    // No format is given, so the suffix of the name decides it.
    image.save(path);
    return QUrl::fromLocalFile(path);
}

QUrl AccountTestHelper::writeFile(const QString &name, const QString &content)
{
    // Closed and flushed by its destructor on return, so the content is written out by the time
    // the caller has the URL.
    QFile file(m_dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content.toUtf8());
    return QUrl::fromLocalFile(file.fileName());
}

QString AccountTestHelper::clipboard() const
{
    return QGuiApplication::clipboard()->text();
}

void AccountTestHelper::setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString AccountTestHelper::screenshotPath(const QString &name) const
{
    const QString folder = QStringLiteral(SCREENSHOT_FOLDER);
    // Creates missing parent folders too, and succeeds when the folder is already there.
    QDir().mkpath(folder);
    // Drawn with OpenGL in a real window, the pictures sit beside the offscreen ones.
    const QString kind = QGuiApplication::platformName() == QLatin1String("offscreen")
        ? QString()
        : QStringLiteral("-gl");
    const QString path = folder + QLatin1Char('/') + name + kind
        + (Theme::shared().dark() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    qInfo("writing %s", qPrintable(path));
    return path;
}
