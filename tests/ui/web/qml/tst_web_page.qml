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
        id: sizedComponent
        WebPageView {
            width: 600
            height: 400
            url: WebTest.url(0, "/2")
        }
    }
    Component {
        id: failingComponent
        WebPageView {
            anchors.fill: parent
            url: WebTest.refusedUrl()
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

        // A page with nothing to go back to keeps its bar hidden as it grows or shrinks with
        // the window, and shows it in place once there is history.
        function test_barStaysHiddenAsThePageResizes() {
            const view = createTemporaryObject(sizedComponent, root)
            const bar = findChild(view, "navigationBar")
            tryVerify(() => view.driver !== null)
            settled(view.driver, "二")
            verify(!bar.visible)
            view.height = 700
            verify(!bar.visible)
            view.height = 300
            verify(!bar.visible)

            clickLink(view.driver, "next")
            settled(view.driver, "三")
            tryVerify(() => bar.visible && bar.y === view.height - bar.height)
            view.height = 500
            tryVerify(() => bar.y === view.height - bar.height)
            verify(bar.visible)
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

        // The page's text once it answers, asked again until it does.
        function pageText(driver) {
            let text = null
            let asked = false
            tryVerify(() => {
                if (text !== null)
                    return true
                if (!asked) {
                    asked = true
                    driver.evaluateJS("document.documentElement.lang + '|' + document.body.innerText",
                                      v => { text = v; asked = false })
                }
                return false
            }, 10000)
            return text
        }

        function test_failedLoadSpeaksChinese_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_failedLoadSpeaksChinese(data) {
            WebTest.setDark(data.dark)
            const view = createTemporaryObject(failingComponent, root)
            const failure = findChild(view, "loadFailure")
            tryVerify(() => failure.visible, 10000)
            compare(findChild(view, "loadFailureText").text, "网页加载失败")
            compare(findChild(view, "retryButton").text, "重试")
            // The engine's own page under it, seen while a retry loads, is in the same language.
            const text = pageText(view.driver)
            verify(text.startsWith("zh"), text)
            verify(text.indexOf("This site") < 0, text)

            mouseClick(findChild(view, "retryButton"))
            verify(!failure.visible)
            tryVerify(() => failure.visible, 10000)
            waitForRendering(view)
            grabImage(root).save(WebTest.screenshotPath("load-failure"))
            WebTest.setDark(false)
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
