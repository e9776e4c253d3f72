/*
 * Stands between a page's QML and its web view: commands go out as property writes, invoked
 * methods or the scriptRequested signal, and the view's events come back through the invokable
 * view methods. Load events pass through refreshPageState, which updates the report and rereads
 * title, address and history from the view. A single-shot timer, started with a load and restarted
 * by its progress, ends a load that hangs. Each navigation is judged by decideNavigation with a
 * policy built at that moment. Scripts answer later, matched to their request by ticket number.
 */
#include "ui/web_view_driver.h"

#include "ui/web_profile.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QLoggingCategory>

// Debug lines only, progress among them, so they stay off unless asked for.
Q_LOGGING_CATEGORY(lcWebView, "quillora.ui.web", QtInfoMsg)

namespace quillora {

namespace {

// The view's load statuses, in its own order.
enum LoadStatus { LoadStarted, LoadStopped, LoadSucceeded, LoadFailed };

constexpr int defaultStallTimeout = 60'000;

// 0.7 prints as 0.7 and 1 as 1.0: the shortest text that reads back, with a fraction digit.
QString progressText(qreal value)
{
    QString text = QString::number(value, 'g', 17);
    // Tries ever more digits until the text reads back as the same number: 0.29 gives 0.3 with one
    // digit, which differs, then 0.29 with two.
    for (int precision = 1; precision <= 17; ++precision) {
        text = QString::number(value, 'g', precision);
        if (text.toDouble() == value)
            break;
    }
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

} // namespace

WebViewDriver::WebViewDriver(QObject *parent)
    : QObject(parent)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(defaultStallTimeout);
    connect(&m_stall, &QTimer::timeout, this, &WebViewDriver::stalled);
}

WebViewDriver::~WebViewDriver()
{
    qCDebug(lcWebView) << "WebViewCoordinator Deinit";
}

void WebViewDriver::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    // A config set before there was a view was only stored, so it is applied now.
    applyConfig();
    Q_EMIT viewChanged();
}

void WebViewDriver::setConfig(const WebViewConfig &config)
{
    if (m_config == config)
        return;
    m_config = config;
    applyConfig();
    Q_EMIT configChanged();
}

void WebViewDriver::setSchemeHandlers(const QJSValue &handlers)
{
    m_schemeHandlers = handlers;
    Q_EMIT schemeHandlersChanged();
}

void WebViewDriver::setStallTimeout(int ms)
{
    if (m_stall.interval() == ms)
        return;
    // On a running timer this also starts the count over with the new length.
    m_stall.setInterval(ms);
    Q_EMIT stallTimeoutChanged();
}

void WebViewDriver::applyConfig()
{
    if (!m_view)
        return;
    if (auto *settings = m_view->property("settings").value<QObject *>()) {
        settings->setProperty("javascriptEnabled", m_config.javaScriptEnabled);
        settings->setProperty("playbackRequiresUserGesture", m_config.mediaRequiresUserAction);
    }
    // An opaque view paints what a browser paints under a page without a background of its own.
    m_view->setProperty(
        "backgroundColor", m_config.isOpaque ? QColor(Qt::white) : m_config.backgroundColor);
    // WebEngine keeps the user agent per profile, not per view.
    if (!m_config.customUserAgent.isEmpty()) {
        if (auto *profile = m_view->property("profile").value<QObject *>())
            profile->setProperty("httpUserAgent", m_config.customUserAgent);
    }
}

void WebViewDriver::perform(const WebViewAction &action)
{
    using Kind = WebViewAction::Kind;
    if (action.kind == Kind::Idle || !m_view)
        return;
    switch (action.kind) {
    case Kind::Load:
        // Only the first address is kept, for policy() to use when no origins were given. It is
        // stored before the view is told, so a navigation request raised by that write already
        // finds it.
        if (m_openedUrl.isEmpty())
            m_openedUrl = action.url;
        m_view->setProperty("url", action.url);
        break;
    case Kind::LoadHTML:
        QMetaObject::invokeMethod(
            m_view, "loadHtml", Q_ARG(QString, action.text), Q_ARG(QUrl, QUrl()));
        break;
    case Kind::EvaluateJS:
        runScript(action.text, action.completion);
        break;
    case Kind::Reload:
        QMetaObject::invokeMethod(m_view, "reload");
        break;
    case Kind::GoBack:
        QMetaObject::invokeMethod(m_view, "goBack");
        break;
    case Kind::GoForward:
        QMetaObject::invokeMethod(m_view, "goForward");
        break;
    case Kind::Idle:
        break;
    }
}

void WebViewDriver::clearWebsiteData()
{
    // A profile never made holds nothing, and making it would load the engine.
    if (WebProfile *profile = WebProfile::existing())
        profile->clearWebsiteData();
}

int WebViewDriver::runScript(const QString &script, QJSValue completion)
{
    const int ticket = m_nextTicket++;
    // Stored before the signal, so an answer given during the emit finds its completion. Tickets
    // start at 1, which leaves 0 to mean that no HTML is awaited.
    if (completion.isCallable())
        m_completions.insert(ticket, std::move(completion));
    Q_EMIT scriptRequested(ticket, script);
    return ticket;
}

void WebViewDriver::viewScriptFinished(int ticket, const QVariant &result)
{
    // Only the newest HTML request matches. The answer to an older one falls through, finds no
    // completion and is dropped.
    if (ticket == m_htmlTicket) {
        m_htmlTicket = 0;
        if (result.typeId() == QMetaType::QString) {
            WebViewState next = m_state;
            next.pageHTML = result.toString();
            setState(next);
        }
        return;
    }
    // Taking it out of the hash makes each completion run at most once; an unknown ticket yields a
    // value that is not callable.
    QJSValue completion = m_completions.take(ticket);
    if (!completion.isCallable())
        return;
    QJSEngine *engine = qjsEngine(this);
    completion.call({engine ? engine->toScriptValue(result) : QJSValue()});
}

void WebViewDriver::viewConsoleMessage(const QString &message, const QString &source, int line)
{
    qCDebug(lcWebView).noquote() << "page console:" << message << source << line;
}

void WebViewDriver::setState(const WebViewState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void WebViewDriver::refreshPageState(bool isLoading, std::optional<QString> error)
{
    WebViewState next = m_state;
    next.isLoading = isLoading;
    if (error)
        next.error = std::move(error);
    // viewPageChanged starts from m_state, so the new loading flag and error must be stored first.
    // Passing no error keeps the earlier one.
    setState(next);
    viewPageChanged();
    if (m_htmlInState)
        m_htmlTicket
            = runScript(QStringLiteral("document.documentElement.outerHTML.toString()"), {});
}

void WebViewDriver::viewPageChanged()
{
    if (!m_view)
        return;
    WebViewState next = m_state;
    const QString title = m_view->property("title").toString();
    const QUrl url = m_view->property("url").toUrl();
    next.canGoBack = m_view->property("canGoBack").toBool();
    next.canGoForward = m_view->property("canGoForward").toBool();
    // An empty title or address is not copied, so the report keeps the last known one; the history
    // flags are overwritten each time.
    if (!title.isEmpty())
        next.pageTitle = title;
    if (!url.isEmpty())
        next.pageURL = url.toString();
    setState(next);
}

void WebViewDriver::viewLoadingChanged(int status, const QString &errorString)
{
    switch (status) {
    case LoadStarted:
        m_stall.start();
        refreshPageState(true, std::nullopt);
        break;
    case LoadSucceeded:
        m_stall.stop();
        refreshPageState(false, std::nullopt);
        break;
    case LoadFailed:
        // Also a failure before the page committed: the report must not keep loading.
        m_stall.stop();
        refreshPageState(false, errorString.isEmpty() ? tr("网页加载失败") : errorString);
        break;
    case LoadStopped:
        m_stall.stop();
        refreshPageState(false, std::nullopt);
        break;
    default:
        break;
    }
}

void WebViewDriver::stalled()
{
    // The timer may still be running after a restricted navigation cleared isLoading, and its
    // timeout must then report nothing.
    if (!m_state.isLoading)
        return;
    qCDebug(lcWebView) << "web page made no progress, stopped";
    if (m_view)
        QMetaObject::invokeMethod(m_view, "stop");
    // The view's own stopped event passes no error on, so this text survives whether that event
    // comes before or after this report.
    refreshPageState(false, tr("网页加载超时"));
}

void WebViewDriver::viewRenderProcessTerminated()
{
    m_stall.stop();
    refreshPageState(false, std::nullopt);
}

void WebViewDriver::viewLoadProgressChanged(int loadProgress)
{
    const qreal value = loadProgress / 100.0;
    qCDebug(lcWebView).noquote() << QStringLiteral("网页进度:") + progressText(value);
    // During a load any progress event restarts the count, even one that repeats the last value;
    // outside a load the timer is left alone.
    if (m_state.isLoading)
        m_stall.start();
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged();
}

WebNavigationPolicy WebViewDriver::policy() const
{
    WebNavigationPolicy policy;
    policy.allowedOrigins = m_allowedOrigins;
    // With no origins given, the first loaded address stands in; if nothing was loaded either, the
    // list stays empty.
    if (policy.allowedOrigins.isEmpty() && !m_openedUrl.isEmpty())
        policy.allowedOrigins = {m_openedUrl.toString()};
    policy.restrictedPages = m_restrictedPages;
    if (m_schemeHandlers.isObject()) {
        QJSValueIterator it(m_schemeHandlers);
        while (it.hasNext()) {
            it.next();
            QJSValue handler = it.value();
            if (!handler.isCallable())
                continue;
            // The function is captured by value, so it outlives the iterator. One that returns
            // nothing counts as false: it did not take the URL.
            policy.handlers.insert(it.name(), [handler](const QUrl &url) mutable {
                return handler.call({QJSValue(url.toString())}).toBool();
            });
        }
    }
    return policy;
}

bool WebViewDriver::viewNavigationRequested(const QUrl &url, bool mainFrame, int navigationType)
{
    WebNavigation navigation;
    navigation.url = url;
    navigation.mainFrame = mainFrame;
    navigation.type = static_cast<WebNavigationType>(navigationType);
    navigation.currentPage = m_view ? m_view->property("url").toUrl() : QUrl();
    // The last main-frame address that was let through; refused, restricted or handled ones are
    // not recorded.
    navigation.previousHop = m_lastMainFrameRequest;
    // The address set by viewNewWindowRequested is expected as a typed main-frame navigation. The
    // flag marks that one as coming from a new window and is then spent, so later typed ones are
    // not marked.
    if (mainFrame && m_inPlacePending && navigation.type == WebNavigationType::Typed) {
        navigation.fromNewWindow = true;
        m_inPlacePending = false;
    }

    const WebNavigationVerdict verdict = decideNavigation(navigation, policy());
    switch (verdict) {
    case WebNavigationVerdict::Load:
        if (mainFrame)
            m_lastMainFrameRequest = url;
        return true;
    case WebNavigationVerdict::Restricted:
        refreshPageState(false, std::nullopt);
        return false;
    case WebNavigationVerdict::Handled:
    case WebNavigationVerdict::Refused:
        qCDebug(lcWebView) << "navigation not loaded:" << url.scheme() << url.host()
                           << (verdict == WebNavigationVerdict::Handled ? "handled" : "refused");
        return false;
    }
    return false;
}

void WebViewDriver::viewNewWindowRequested(const QUrl &requestedUrl)
{
    if (!m_view || !loadsInPlace(requestedUrl)) {
        qCDebug(lcWebView) << "new window refused:" << requestedUrl.scheme();
        return;
    }
    // Set before the address, since the view may ask for the navigation during the write.
    m_inPlacePending = true;
    m_view->setProperty("url", requestedUrl);
}

} // namespace quillora
