import QtQuick
import QtWebEngine
import Quillora.Ui

// A web view in the kit's profile with its driver: the view's events go to the driver, which
// decides every navigation and keeps the report.
WebEngineView {
    id: root

    property var schemeHandlers: ({})
    property var restrictedPages: []
    property bool htmlInState: false
    property webViewConfig config
    readonly property WebViewDriver driver: WebViewDriver {
        view: root
        config: root.config
        schemeHandlers: root.schemeHandlers
        restrictedPages: root.restrictedPages
        htmlInState: root.htmlInState
    }

    profile: WebProfile.profile as WebEngineProfile

    onLoadingChanged: loadingInfo => driver.viewLoadingChanged(loadingInfo.status, loadingInfo.errorString)
    onNavigationRequested: request => {
        if (!driver.viewNavigationRequested(request.url, request.isMainFrame, request.navigationType))
            request.reject();
    }
    onNewWindowRequested: request => driver.viewNewWindowRequested(request.requestedUrl)
    onRenderProcessTerminated: driver.viewRenderProcessTerminated()
    onLoadProgressChanged: driver.viewLoadProgressChanged(loadProgress)
    onTitleChanged: driver.viewPageChanged()
    onUrlChanged: driver.viewPageChanged()
    onCanGoBackChanged: driver.viewPageChanged()
    onCanGoForwardChanged: driver.viewPageChanged()
    // A page's console is the page's business, not a warning of ours.
    onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => driver.viewConsoleMessage(message, sourceID, lineNumber)

    Connections {
        target: root.driver
        function onScriptRequested(ticket, script) {
            root.runJavaScript(script, result => root.driver.viewScriptFinished(ticket, result));
        }
    }
}
