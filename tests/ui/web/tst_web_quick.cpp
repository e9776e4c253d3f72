#include "platform/secret_store.h"
#include "server/main_user.h"
#include "server/network_api.h"
#include "server/network_cookies.h"
#include "server/user_token.h"
#include "support/fake_product_server.h"
#include "ui/theme.h"
#include "ui/web_profile.h"

#include <QDir>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWebEngineProfile>
#include <QTcpServer>
#include <QWebEngineCookieStore>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;
using quillora::test::FakeAnswer;
using quillora::test::FakeProductServer;

namespace {

FakeAnswer page(const QString &title, const QString &body)
{
    const QString html
        = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                         "<style>body{font-family:'Noto Sans CJK SC',sans-serif;margin:24px}"
                         "a{display:block;margin:8px 0}iframe{width:420px;height:90px}</style>"
                         "</head><body>%2</body></html>")
              .arg(title, body);
    return FakeAnswer::text(html.toUtf8(), 200, "text/html; charset=utf-8")
        .withHeader("Cache-Control", "no-store");
}

FakeAnswer redirect(const QByteArray &location)
{
    return FakeAnswer::text({}, 302).withHeader("Location", location);
}

// A frame that clicks its own link or opens a window when the page above asks it to, so a
// page of another origin can be driven too.
const QString frameBody = QStringLiteral(
    "<a id=\"callback\" href=\"quillora://login?user=%7B%7D&amp;token=frame\">框架里的回调</a>"
    "<script>onmessage = e => { if (e.data.click) document.getElementById(e.data.click).click();"
    " if (e.data.open) window.open(e.data.open) }</script>");

// The pages, the cookies and the look the web tests need; made before any view exists.
class WebTest : public QObject
{
    Q_OBJECT

public:
    WebTest()
    {
        // Without a keyring the store says so once; let it do that before the first test.
        QCoro::waitFor(SecretStore::shared().load());
        m_opened.start();
        m_second.start();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        m_refusedPort = closed.serverPort(); // nothing listens there once it is closed

        const QString second = m_second.baseUrl().toString();
        m_opened.setResponse(QStringLiteral("/login"),
            page(QStringLiteral("登录页"),
                QStringLiteral("<h1>登录</h1>"
                               "<a id=\"callback\" "
                               "href=\"quillora://login?user=%7B%7D&amp;token=main\">完成登录</a>"
                               "<a id=\"second\" href=\"%1/page\">另一个站点</a>"
                               "<a id=\"bounce\" href=\"%1/bounce\">另一个站点的跳转</a>"
                               "<a id=\"ownBounce\" href=\"/bounce\">本站的跳转</a>"
                               "<iframe id=\"frame\" src=\"/frame\"></iframe>"
                               "<iframe id=\"foreign\" src=\"%1/frame\"></iframe>")
                    .arg(second)));
        m_opened.setResponse(QStringLiteral("/frame"), page(QStringLiteral("框架"), frameBody));
        m_opened.setResponse(
            QStringLiteral("/bounce"), redirect("quillora://login?user=%7B%7D&token=own"));
        const QStringList titles {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
        for (int i = 0; i < titles.size(); ++i) {
            const QString next = i + 1 < titles.size()
                ? QStringLiteral("<a id=\"next\" href=\"/%1\">下一页</a>").arg(i + 2)
                : QString();
            m_opened.setResponse(QStringLiteral("/%1").arg(i + 1),
                page(titles[i], QStringLiteral("<h1>第%1页</h1>%2").arg(titles[i], next)));
        }
        m_second.setResponse(QStringLiteral("/page"),
            page(QStringLiteral("另一个站点"),
                QStringLiteral("<a id=\"callback\" "
                               "href=\"quillora://login?user=%7B%7D&amp;token=second\">回调</a>")));
        m_second.setResponse(
            QStringLiteral("/bounce"), redirect("quillora://login?user=%7B%7D&token=bounce"));
        m_second.setResponse(
            QStringLiteral("/frame"), page(QStringLiteral("另一个站点的框架"), frameBody));

        // The product server is the opened site's host; the login site another name of it.
        NetworkAPI::setBaseURLString(m_opened.baseUrl().toString());
        AccountConfig::loginHost = QStringLiteral("localhost");
        QNetworkCookie session("session", "s1");
        NetworkCookies::shared().setCookies({session}, m_opened.baseUrl());
        UserToken::setValue(QStringLiteral("token-1"));

        auto *profile = qobject_cast<QQuickWebEngineProfile *>(WebProfile::shared().profile());
        if (!profile)
            qFatal("the web engine did not load");
        QWebEngineCookieStore *store = profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &c) { m_cookies.insert(cookieKey(c)); });
        connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &c) { m_cookies.remove(cookieKey(c)); });
    }

    Q_INVOKABLE QString url(int site, const QString &path) const
    {
        return (site == 0 ? m_opened : m_second).baseUrl().toString() + path;
    }
    Q_INVOKABLE QString refusedUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_refusedPort);
    }
    Q_INVOKABLE int hits(int site, const QString &path) const
    {
        const auto &requests = (site == 0 ? m_opened : m_second).requests();
        return int(std::count_if(
            requests.begin(), requests.end(), [&](const auto &r) { return r.path == path; }));
    }
    // "name@domain" of every cookie in the pages' profile.
    Q_INVOKABLE QStringList cookies() const
    {
        QStringList list(m_cookies.begin(), m_cookies.end());
        list.sort();
        return list;
    }
    // Tries to put a cookie of another site into the pages.
    Q_INVOKABLE bool offerCookie(const QString &name, const QString &domain) const
    {
        QNetworkCookie cookie(name.toUtf8(), "x");
        cookie.setDomain(domain);
        return WebProfile::shared().setCookie(cookie);
    }
    Q_INVOKABLE void clearProgramCookies() const { NetworkCookies::shared().clearCookies(); }
    Q_INVOKABLE void setDark(bool dark) const { Theme::shared().setDark(dark); }
    Q_INVOKABLE QString screenshotPath(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        return QStringLiteral(SCREENSHOT_FOLDER "/web-%1-%2.png")
            .arg(name, Theme::shared().dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    }

private:
    static QString cookieKey(const QNetworkCookie &cookie)
    {
        return QString::fromUtf8(cookie.name()) + QLatin1Char('@') + cookie.domain();
    }

    FakeProductServer m_opened;
    FakeProductServer m_second;
    quint16 m_refusedPort = 0;
    QSet<QString> m_cookies;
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
        // The program's interface language, set before the engine starts as the program does.
        QLocale::setDefault(
            QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
        prepareWebPages();
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_helper = new WebTest;
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QJSEngine::setObjectOwnership(m_helper, QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("Quillora.WebTest", 1, 0, "WebTest", m_helper);
        // Qt 6.4's web engine module notes three of its own types as it registers them, when a
        // page first imports it; let that happen here rather than inside whichever test is first.
        QQmlComponent engineModule(engine);
        engineModule.setData("import QtWebEngine\nQtObject {}", QUrl());
        delete engineModule.create();
    }
    void cleanupTestCase() { delete m_helper; }

private:
    WebTest *m_helper = nullptr;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_web_quick, Setup)
#include "tst_web_quick.moc"
