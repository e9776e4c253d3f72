#pragma once

#include "ui/web_navigation.h"

#include <QColor>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace quillora {

// What the web view side reports to its page.
struct WebViewState
{
    Q_GADGET
    QML_VALUE_TYPE(webViewState)
    Q_PROPERTY(bool isLoading MEMBER isLoading)
    Q_PROPERTY(QString pageURL READ pageURLText)
    Q_PROPERTY(QString pageTitle READ pageTitleText)
    Q_PROPERTY(QString pageHTML READ pageHTMLText)
    Q_PROPERTY(QString error READ errorText)
    Q_PROPERTY(bool hasError READ hasError)
    Q_PROPERTY(bool canGoBack MEMBER canGoBack)
    Q_PROPERTY(bool canGoForward MEMBER canGoForward)

public:
    bool isLoading = false;
    std::optional<QString> pageURL;
    std::optional<QString> pageTitle;
    std::optional<QString> pageHTML;
    // The description of the last failure; it stays until a later failure replaces it.
    std::optional<QString> error;
    bool canGoBack = false;
    bool canGoForward = false;

    static WebViewState empty() { return {}; }

    [[nodiscard]] QString pageURLText() const { return pageURL.value_or(QString()); }
    [[nodiscard]] QString pageTitleText() const { return pageTitle.value_or(QString()); }
    [[nodiscard]] QString pageHTMLText() const { return pageHTML.value_or(QString()); }
    [[nodiscard]] QString errorText() const { return error.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return error.has_value(); }

    friend bool operator==(const WebViewState &, const WebViewState &) = default;
};

// A command for the web view.
struct WebViewAction
{
    enum class Kind { Load, LoadHTML, EvaluateJS, Idle, Reload, GoBack, GoForward };

    Kind kind = Kind::Idle;
    QUrl url; // load
    QString text; // the HTML of loadHTML, the script of evaluateJS
    QJSValue completion; // evaluateJS: receives the script's value

    static WebViewAction load(const QUrl &url) { return {Kind::Load, url, {}, {}}; }
    static WebViewAction loadHTML(const QString &html) { return {Kind::LoadHTML, {}, html, {}}; }
    static WebViewAction evaluateJS(const QString &script, const QJSValue &completion = {})
    {
        return {Kind::EvaluateJS, {}, script, completion};
    }
    static WebViewAction of(Kind kind) { return {kind, {}, {}, {}}; }

    // Completions are never compared.
    friend bool operator==(const WebViewAction &a, const WebViewAction &b)
    {
        return a.kind == b.kind && a.url == b.url && a.text == b.text;
    }
};

// The web view's settings. The background shows only under a view that is not opaque;
// scrolling has no switch in the web view and swipe gestures have no counterpart.
struct WebViewConfig
{
    Q_GADGET
    QML_VALUE_TYPE(webViewConfig)
    Q_PROPERTY(bool javaScriptEnabled MEMBER javaScriptEnabled)
    Q_PROPERTY(bool allowsBackForwardNavigationGestures MEMBER allowsBackForwardNavigationGestures)
    Q_PROPERTY(bool allowsInlineMediaPlayback MEMBER allowsInlineMediaPlayback)
    Q_PROPERTY(bool mediaRequiresUserAction MEMBER mediaRequiresUserAction)
    Q_PROPERTY(bool isScrollEnabled MEMBER isScrollEnabled)
    Q_PROPERTY(bool isOpaque MEMBER isOpaque)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QString customUserAgent MEMBER customUserAgent)

public:
    bool javaScriptEnabled = true;
    bool allowsBackForwardNavigationGestures = true;
    bool allowsInlineMediaPlayback = true;
    bool mediaRequiresUserAction = false;
    bool isScrollEnabled = true;
    bool isOpaque = true;
    QColor backgroundColor = Qt::transparent;
    QString customUserAgent; // empty: the profile's own

    friend bool operator==(const WebViewConfig &, const WebViewConfig &) = default;
};

// Drives one WebEngineView (NativeWebView.qml wires the view's events to it): performs each
// command once, keeps the report, decides every navigation and stops a load that makes no
// progress for a while.
class WebViewDriver : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(quillora::WebViewState state READ state NOTIFY stateChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(quillora::WebViewConfig config READ config WRITE setConfig NOTIFY configChanged)
    // Scheme → function(url) answering whether it took the URL.
    Q_PROPERTY(QJSValue schemeHandlers READ schemeHandlers WRITE setSchemeHandlers NOTIFY
            schemeHandlersChanged)
    Q_PROPERTY(QStringList restrictedPages MEMBER m_restrictedPages NOTIFY restrictedPagesChanged)
    // Origins whose pages may reach the handlers; empty: that of the first loaded URL.
    Q_PROPERTY(QStringList allowedOrigins MEMBER m_allowedOrigins NOTIFY allowedOriginsChanged)
    Q_PROPERTY(bool htmlInState MEMBER m_htmlInState NOTIFY htmlInStateChanged)
    // A load without progress for this long (ms) is stopped and reported as failed.
    Q_PROPERTY(int stallTimeout READ stallTimeout WRITE setStallTimeout NOTIFY stallTimeoutChanged)

public:
    explicit WebViewDriver(QObject *parent = nullptr);
    ~WebViewDriver() override;

    [[nodiscard]] QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    [[nodiscard]] const WebViewState &state() const { return m_state; }
    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] WebViewConfig config() const { return m_config; }
    void setConfig(const WebViewConfig &config);
    [[nodiscard]] QJSValue schemeHandlers() const { return m_schemeHandlers; }
    void setSchemeHandlers(const QJSValue &handlers);
    [[nodiscard]] int stallTimeout() const { return m_stall.interval(); }
    void setStallTimeout(int ms);

    // Performs the command once, at once; idle does nothing.
    void perform(const WebViewAction &action);
    Q_INVOKABLE void load(const QUrl &url) { perform(WebViewAction::load(url)); }
    Q_INVOKABLE void loadHTML(const QString &html) { perform(WebViewAction::loadHTML(html)); }
    // completion(value) once the script ran; value is undefined when it gave none or failed.
    Q_INVOKABLE void evaluateJS(const QString &script, const QJSValue &completion = {})
    {
        perform(WebViewAction::evaluateJS(script, completion));
    }
    Q_INVOKABLE void reload() { perform(WebViewAction::of(WebViewAction::Kind::Reload)); }
    Q_INVOKABLE void goBack() { perform(WebViewAction::of(WebViewAction::Kind::GoBack)); }
    Q_INVOKABLE void goForward() { perform(WebViewAction::of(WebViewAction::Kind::GoForward)); }

    // Forgets every cookie and cache of the embedded pages.
    Q_INVOKABLE static void clearWebsiteData();

    // The view's events, in the view's own terms (NativeWebView.qml).
    // status: started 0, stopped 1, succeeded 2, failed 3.
    Q_INVOKABLE void viewLoadingChanged(int status, const QString &errorString);
    // Answers whether the navigation may go on.
    Q_INVOKABLE bool viewNavigationRequested(const QUrl &url, bool mainFrame, int navigationType);
    Q_INVOKABLE void viewNewWindowRequested(const QUrl &requestedUrl);
    Q_INVOKABLE void viewRenderProcessTerminated();
    Q_INVOKABLE void viewLoadProgressChanged(int loadProgress);
    Q_INVOKABLE void viewPageChanged();
    Q_INVOKABLE void viewScriptFinished(int ticket, const QVariant &result);
    Q_INVOKABLE void viewConsoleMessage(const QString &message, const QString &source, int line);

Q_SIGNALS:
    void viewChanged();
    void stateChanged();
    void progressChanged();
    void configChanged();
    void schemeHandlersChanged();
    void restrictedPagesChanged();
    void allowedOriginsChanged();
    void htmlInStateChanged();
    void stallTimeoutChanged();
    // The view runs the script and answers with viewScriptFinished(ticket, value).
    void scriptRequested(int ticket, const QString &script);

private:
    void refreshPageState(bool isLoading, std::optional<QString> error);
    void setState(const WebViewState &state);
    void applyConfig();
    void stalled();
    [[nodiscard]] WebNavigationPolicy policy() const;
    int runScript(const QString &script, QJSValue completion);

    QPointer<QQuickItem> m_view;
    WebViewState m_state;
    qreal m_progress = 0;
    WebViewConfig m_config;
    QJSValue m_schemeHandlers;
    QStringList m_restrictedPages;
    QStringList m_allowedOrigins;
    bool m_htmlInState = false;
    QUrl m_openedUrl;
    QUrl m_lastMainFrameRequest;
    bool m_inPlacePending = false;
    QTimer m_stall;
    int m_nextTicket = 1;
    int m_htmlTicket = 0;
    QHash<int, QJSValue> m_completions;
};

} // namespace quillora
