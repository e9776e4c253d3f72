import QtQuick
import QtTest
import Quillora.Ui
import Quillora.WebTest

// A real page in the kit's view: each command moves once, the report follows the page, the
// progress line and the bar show when they should.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    Component {
        id: pageComponent
        WebPageView {
            anchors.fill: parent
            url: WebTest.url(0, "/1")
        }
    }
    Component {
        id: nativeComponent
        NativeWebView {
            anchors.fill: parent
            htmlInState: true
        }
    }

    WebTestCase {
        name: "WebPage"

        function init() { failOnWarning(/.*/) }

        function test_commandsMoveOnce() {
            const view = createTemporaryObject(pageComponent, root)
            tryVerify(() => view.driver !== null)
            const driver = view.driver
            settled(driver, "一")
            compare(WebTest.hits(0, "/1"), 1)
            clickLink(driver, "next")
            settled(driver, "二")
            clickLink(driver, "next")
            settled(driver, "三")

            driver.goBack()
            settled(driver, "二")
            verify(driver.state.canGoBack)
            verify(driver.state.canGoForward)
            driver.goForward()
            settled(driver, "三")
            verify(!driver.state.canGoForward)

            const before = WebTest.hits(0, "/3")
            driver.reload()
            tryVerify(() => WebTest.hits(0, "/3") === before + 1, 10000)
            settled(driver, "三")
            compare(WebTest.hits(0, "/3"), before + 1)
            compare(driver.state.pageURL, WebTest.url(0, "/3"))
        }

        function test_progressLineAndBar() {
            const view = createTemporaryObject(pageComponent, root)
            const line = findChild(view, "progressLine")
            const bar = findChild(view, "navigationBar")
            verify(line.visible) // from the start, at 0
            tryVerify(() => view.driver !== null)
            settled(view.driver, "一")
            tryCompare(view, "progress", 1.0)
            verify(!line.visible)
            verify(!bar.visible) // no history yet

            clickLink(view.driver, "next")
            settled(view.driver, "二")
            tryVerify(() => bar.visible && bar.y === view.height - bar.height)
            const back = findChild(bar, "backButton")
            const forward = findChild(bar, "forwardButton")
            const reload = findChild(bar, "reloadButton")
            const spinner = findChild(bar, "loadingIndicator")
            verify(back.visible)
            verify(!forward.visible)
            verify(reload.visible)
            compare(back.Accessible.name, "后退")

            let spun = false
            const watch = () => { if (spinner.visible) spun = true }
            spinner.visibleChanged.connect(watch)
            mouseClick(back)
            settled(view.driver, "一")
            spinner.visibleChanged.disconnect(watch)
            verify(spun)
            verify(bar.visible)
            verify(!back.visible)
            verify(forward.visible)
            verify(reload.visible)
            verify(!spinner.visible)
        }

        function test_titleAddressAndHtmlReachTheReport() {
            const view = createTemporaryObject(nativeComponent, root)
            view.driver.load(WebTest.url(0, "/2"))
            settled(view.driver, "二")
            compare(view.driver.state.pageURL, WebTest.url(0, "/2"))
            tryVerify(() => view.driver.state.pageHTML.indexOf("<h1>第二页</h1>") > 0)
            verify(!view.driver.state.hasError)
        }

        function test_refusedPortEndsInError() {
            const view = createTemporaryObject(nativeComponent, root)
            view.driver.load(WebTest.refusedUrl())
            tryVerify(() => view.driver.state.hasError, 10000)
            verify(!view.driver.state.isLoading)
            verify(view.driver.state.error.length > 0)
        }

        function test_scriptAnswersItsCompletion() {
            const view = createTemporaryObject(nativeComponent, root)
            view.driver.load(WebTest.url(0, "/1"))
            settled(view.driver, "一")
            let answers = []
            view.driver.evaluateJS("6 * 7", value => answers.push(value))
            tryCompare(answers, "length", 1)
            compare(answers[0], 42)
        }
    }
}
