// Sign-in through a real WebEngineView, offscreen, against a fake login site and a fake
// product server on 127.0.0.1.
#include "../account_test_helper.h"
#include "account/url_handler.h"
#include "foundation/app_enviroment.h"
#include "platform/secret_store.h"
#include "server/main_user.h"
#include "server/user_token.h"
#include "support/fake_product_server.h"
#include "ui/web_profile.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quillora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;
using test::FakeAnswer;
using test::FakeProductServer;

namespace {

FakeAnswer page(const QString &title, const QString &body)
{
    const QString html
        = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                         "<style>body{font-family:'Noto Sans CJK SC',sans-serif;margin:32px}"
                         "a{display:block;margin:12px 0;font-size:18px}</style></head>"
                         "<body>%2</body></html>")
              .arg(title, body);
    return FakeAnswer::text(html.toUtf8(), 200, "text/html; charset=utf-8")
        .withHeader("Cache-Control", "no-store");
}

FakeAnswer redirect(const QString &location)
{
    return FakeAnswer::text({}, 302).withHeader("Location", location.toUtf8());
}

const QString kUser = QString::fromLatin1(QUrl::toPercentEncoding(
    QStringLiteral(R"({"user_id":"h1","email":"alice@example.org","verified":true})")));

// The login site as it must behave: it echoes the state of its address in its callback. Its
// modes let a test make it misbehave, or show a page instead of answering at once.
class LoginSite : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode MEMBER m_mode NOTIFY modeChanged)

public:
    LoginSite()
    {
        m_site.start();
        m_other.start();
        // As start-up sets them.
        AppEnviroment::setAvaliableSchemes({QStringLiteral("quillora"), QStringLiteral("https")});
        AccountConfig::configure(QStringLiteral("127.0.0.1"), m_site.baseUrl().toString(),
            m_site.baseUrl().toString() + QStringLiteral("/profile"));
        m_site.setHandler([this](const test::RecordedCall &call) { return answer(call); });
        m_other.setHandler([this](const test::RecordedCall &call) {
            // Another site that knows the state still cannot sign anyone in.
            return redirect(callback(
                QStringLiteral("quillora"), call.query.queryItemValue(QStringLiteral("state"))));
        });
    }

    // How the site answers its login page: "echo" signs in at once, "replay" sends the state of
    // the page shown before, "https" answers with an https URL of the same shape, "page" shows
    // links (a callback of its own, and one through another site).
    Q_INVOKABLE QString loginUrl() const { return AccountConfig::loginURL; }
    Q_INVOKABLE int hits(const QString &path) const
    {
        int n = 0;
        for (const auto &call : m_site.requests())
            n += call.path == path;
        return n;
    }
    Q_INVOKABLE int otherHits() const { return m_other.count(); }
    // The "hanko" cookie of the site's last request, or "" without one.
    Q_INVOKABLE QString lastHankoCookie() const
    {
        QByteArray header = m_site.last().header("Cookie").value_or(QByteArray());
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(header.replace(';', '\n')))
            if (cookie.name().trimmed() == "hanko")
                return QString::fromUtf8(cookie.value());
        return {};
    }
    Q_INVOKABLE QString lastState() const
    {
        return m_states.isEmpty() ? QString() : m_states.last();
    }
    Q_INVOKABLE bool openFromOutside(const QString &url) const
    {
        return UrlHandler::handle(url, UrlHandler::supportedSchemes(), UrlSource::outside());
    }
    Q_INVOKABLE void forgetToken() const { UserToken::setValue(std::nullopt); }
    Q_INVOKABLE QVariant storedToken() const
    {
        const auto token = SecretStore::shared().value(QString::fromLatin1(UserToken::name));
        return token ? QVariant(*token) : QVariant();
    }

Q_SIGNALS:
    void modeChanged();

private:
    QString callback(const QString &scheme, const QString &state) const
    {
        return scheme + QStringLiteral("://login?user=") + kUser
            + QStringLiteral("&token=web-token&state=") + state;
    }

    FakeAnswer answer(const test::RecordedCall &call)
    {
        const QString state = call.query.queryItemValue(QStringLiteral("state"));
        if (call.path == QLatin1String("/profile")) {
            m_states << state;
            return page(QStringLiteral("个人资料页"),
                QStringLiteral(
                    "<h1>个人资料</h1><a id=\"logout\" href=\"quillora://logout\">退出登录</a>"));
        }
        if (call.path == QLatin1String("/callback"))
            return redirect(callback(QStringLiteral("quillora"), state));
        if (call.path != QLatin1String("/"))
            return FakeAnswer::text("no such page", 404);
        const QString previous = m_states.isEmpty() ? QString() : m_states.last();
        m_states << state;
        if (m_mode == QLatin1String("echo"))
            return redirect(callback(QStringLiteral("quillora"), state));
        if (m_mode == QLatin1String("replay"))
            return redirect(callback(QStringLiteral("quillora"), previous));
        if (m_mode == QLatin1String("https"))
            return redirect(callback(QStringLiteral("https"), state));
        return page(QStringLiteral("登录页"),
            QStringLiteral("<h1>登录</h1>"
                           "<a id=\"own\" href=\"/callback?state=%1\">完成登录</a>"
                           "<a id=\"other\" href=\"%2/bounce?state=%1\">经另一个站点登录</a>")
                .arg(state, m_other.baseUrl().toString()));
    }

    FakeProductServer m_site;
    FakeProductServer m_other;
    QString m_mode = QStringLiteral("echo");
    QStringList m_states;
};

class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
    {
        // Chromium's sandbox refuses to start as root.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        prepareWebPages();
    }

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_helper) {
            m_helper = new AccountTestHelper;
            m_site = new LoginSite;
            UserToken::setValue(std::nullopt);
        }
        qmlRegisterSingletonInstance("Quillora.AccountTest", 1, 0, "AccountTestHelper", m_helper);
        qmlRegisterSingletonInstance("Quillora.AccountTest", 1, 0, "LoginSite", m_site);
    }
    void cleanupTestCase()
    {
        delete m_site;
        delete m_helper;
    }

private:
    AccountTestHelper *m_helper = nullptr;
    LoginSite *m_site = nullptr;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_account_web, Setup)
#include "tst_account_web.moc"
