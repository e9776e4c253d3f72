import QtQuick
import QtTest
import Quillora.Ui
import Quillora.WebTest

// Which navigations of a real page reach the caller's handler: only the opened page's own.
Item {
    id: root
    width: 1000
    height: 940

    property var handed: []
    property var requested: []
    property var windows: []

    Component {
        id: pageComponent
        WebPageView {
            anchors.fill: parent
            url: WebTest.url(0, "/login")
            schemeHandlers: ({
                quillora: url => { root.handed.push(url); return true },
                https: url => { root.handed.push(url); return true }
            })
        }
    }

    // Records what the view was asked, after the page's own handlers decided.
    Connections {
        id: spy
        ignoreUnknownSignals: true
        function onNavigationRequested(request) { root.requested.push(request.url.toString()) }
        function onNewWindowRequested(request) { root.windows.push(request.requestedUrl.toString()) }
    }

    WebTestCase {
        name: "WebCallbacks"

        property var view: null

        function init() {
            failOnWarning(/.*/)
            root.handed = []
            root.requested = []
            root.windows = []
            view = createTemporaryObject(pageComponent, root)
            tryVerify(() => view.driver !== null)
            spy.target = view.driver.view
            settled(view.driver, "登录页")
        }

        function run(script) {
            view.driver.evaluateJS(script)
        }
        function requestedStartingWith(prefix) {
            return root.requested.some(u => u.startsWith(prefix))
        }

        function test_mainFrameLinkReachesHandlerOnce() {
            run("document.getElementById('callback').click()")
            tryVerify(() => requestedStartingWith("quillora://login"))
            compare(root.handed.length, 1)
            verify(root.handed[0].startsWith("quillora://login"))
            verify(root.handed[0].indexOf("token=main") > 0)
            compare(view.driver.state.pageURL, WebTest.url(0, "/login"))
        }

        function test_redirectOfTheOpenedSiteReachesHandler() {
            run("document.getElementById('ownBounce').click()")
            tryVerify(() => requestedStartingWith("quillora://login"), 10000)
            compare(root.handed.length, 1)
            verify(root.handed[0].indexOf("token=own") > 0)
        }

        function test_callbacksFromElsewhereNeverReachHandler_data() {
            return [
                { tag: "link in a frame", script: "frames[0].document.getElementById('callback').click()", target: "quillora://" },
                { tag: "link in a frame of another site", script: "frames[1].postMessage({click: 'callback'}, '*')", target: "quillora://" },
                { tag: "redirect of another site", script: "document.getElementById('bounce').click()", target: "quillora://" },
            ]
        }
        function test_callbacksFromElsewhereNeverReachHandler(data) {
            run(data.script)
            tryVerify(() => requestedStartingWith(data.target), 10000)
            compare(root.handed, [])
        }

        function test_popupsFromFramesNeverReachHandler_data() {
            return [
                { tag: "own scheme from a frame", frame: 0, url: "quillora://login?user=%7B%7D&token=popup" },
                { tag: "https from a frame", frame: 0, url: "https://login?user=%7B%7D&token=popup" },
                { tag: "own scheme from a frame of another site", frame: 1, url: "quillora://login?user=%7B%7D&token=popup" },
                { tag: "https from a frame of another site", frame: 1, url: "https://login?user=%7B%7D&token=popup" },
            ]
        }
        function test_popupsFromFramesNeverReachHandler(data) {
            run("frames[" + data.frame + "].postMessage({open: '" + data.url + "'}, '*')")
            tryVerify(() => root.windows.length === 1, 10000)
            if (data.url.startsWith("https"))
                tryVerify(() => requestedStartingWith("https://login"), 10000)
            compare(root.handed, [])
        }

        function test_pageOfAnotherPortNeverReachesHandler() {
            run("document.getElementById('second').click()")
            settled(view.driver, "另一个站点")
            run("document.getElementById('callback').click()")
            tryVerify(() => requestedStartingWith("quillora://"), 10000)
            compare(root.handed, [])
        }
    }
}
