import QtQuick
import QtTest
import Quillora.Hud
import Quillora.Ui
import Quillora.WebTest

// The sheet form: "退出" runs the caller's handler or closes the shared sheet; its size follows
// the window; the pages' profile holds only the product's and the sign-in cookie.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property int exits: 0

    Component {
        id: withHandler
        ExitWebPageView {
            anchors.fill: parent
            url: WebTest.url(0, "/2")
            exitHandler: () => root.exits++
        }
    }
    Component {
        id: withoutHandler
        ExitWebPageView {
            anchors.fill: parent
            url: WebTest.url(0, "/2")
        }
    }
    Component {
        id: historyPage
        WebPageView {
            anchors.fill: parent
            url: WebTest.url(0, "/1")
        }
    }

    WebTestCase {
        name: "WebSheet"

        function init() {
            failOnWarning(/.*/)
            root.exits = 0
        }

        function test_exitRunsTheHandler() {
            VelitraGlobalKeys.presentSheet("qrc:/nothing.qml")
            const sheet = VelitraGlobalKeys.showSheetModel
            const view = createTemporaryObject(withHandler, root)
            const button = findChild(view, "exitButton")
            compare(button.text, "退出")
            mouseClick(button)
            compare(root.exits, 1)
            verify(VelitraGlobalKeys.showSheetModel === sheet && sheet.presented)
            VelitraGlobalKeys.resetSheetModel()
        }

        function test_exitWithoutHandlerClosesTheSheet() {
            VelitraGlobalKeys.presentSheet("qrc:/nothing.qml")
            verify(VelitraGlobalKeys.showSheetModel.presented)
            const view = createTemporaryObject(withoutHandler, root)
            mouseClick(findChild(view, "exitButton"))
            tryVerify(() => !VelitraGlobalKeys.showSheetModel.presented)
            compare(root.exits, 0)
        }

        function test_frameFollowsTheWindow() {
            const view = createTemporaryObject(withoutHandler, root)
            fuzzyCompare(view.implicitWidth, Math.max(500, Math.min(1000, view.Window.window.width / 1.5)), 0.01)
            fuzzyCompare(view.implicitHeight, Math.max(500, Math.min(1000, view.Window.window.height / 1.5)), 0.01)
        }

        function cookiesAre(expected) {
            return JSON.stringify(WebTest.cookies()) === JSON.stringify(expected)
        }

        // Signing out (the program's cookies cleared) empties the pages' cookies too.
        function test_onlyProductAndSignInCookies() {
            tryVerify(() => cookiesAre(["hanko@localhost", "session@127.0.0.1"]), 10000)
            verify(!WebTest.offerCookie("tracker", "evil.test"))
            verify(!WebTest.offerCookie("tracker", "localhost"))
            verify(WebTest.offerCookie("hanko", "localhost"))
            compare(WebTest.cookies(), ["hanko@localhost", "session@127.0.0.1"])
            WebTest.clearProgramCookies()
            tryVerify(() => cookiesAre([]), 10000)
        }

        function nearColour(a, b) {
            return Math.abs(a.r - b.r) < 0.03 && Math.abs(a.g - b.g) < 0.03 && Math.abs(a.b - b.b) < 0.03
        }
        function isDarkColour(c) { return (Math.max(c.r, c.g, c.b) + Math.min(c.r, c.g, c.b)) / 2 < 0.5 }
        // The test page's black heading, top left, is on the picture (a blank frame has none).
        function headingShown(image) {
            for (let y = 30; y < 70; y += 2)
                for (let x = 24; x < 120; x += 2) {
                    const c = image.pixel(x, y)
                    if (c.r < 0.2 && c.g < 0.2 && c.b < 0.2)
                        return true
                }
            return false
        }

        function test_screenshots_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_screenshots(data) {
            WebTest.setDark(data.dark)
            const page = createTemporaryObject(historyPage, root)
            tryVerify(() => page.driver !== null)
            settled(page.driver, "一")
            clickLink(page.driver, "next")
            settled(page.driver, "二")
            tryCompare(page, "progress", 1)
            const bar = findChild(page, "navigationBar")
            tryVerify(() => bar.y === page.height - bar.height)
            // WebEngine hands its first frame to the scene on its own schedule: wait for the
            // page's heading to show above the drawn bar.
            const pageShown = () => {
                const image = grabImage(root)
                const middle = bar.mapToItem(root, bar.width / 2, bar.height / 2)
                return headingShown(image) && !nearColour(image.pixel(middle.x, middle.y), image.pixel(500, 400))
                        ? image : null
            }
            tryVerify(pageShown, 10000)
            pageShown().save(WebTest.screenshotPath("page"))
            page.destroy()

            const sheet = createTemporaryObject(withHandler, root)
            const web = findChild(sheet, "webPage")
            tryVerify(() => web.driver !== null)
            settled(web.driver, "二")
            // The heading, and the exit bar below in the window's look.
            const sheetShown = () => {
                const image = grabImage(root)
                return headingShown(image) && isDarkColour(image.pixel(5, root.height - 5)) === data.dark
                        ? image : null
            }
            tryVerify(sheetShown, 10000)
            sheetShown().save(WebTest.screenshotPath("exit-sheet"))
            WebTest.setDark(false)
        }
    }
}
