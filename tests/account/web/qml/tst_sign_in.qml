import QtQuick
import QtTest
import Quillora.Account
import Quillora.AccountTest
import Quillora.Hud
import Quillora.Ui
import "../../qml/shots.js" as Shots

// Sign-in through the login site in the app's sheet, and every callback that must change
// nothing.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    readonly property string hi: "👋 Hi~\u00a0o(*￣▽￣*)ブ"

    HudHost { id: host }

    Component {
        id: sheetComponent
        AccountWebSheet {
            width: 667
            height: 627
            anchors.centerIn: parent
            url: LoginSite.loginUrl()
        }
    }

    Component {
        id: unreachableSheet
        AccountWebSheet {
            width: 667
            height: 627
            anchors.centerIn: parent
            // Nothing listens on the discard port.
            url: "http://127.0.0.1:9/"
        }
    }
    Component {
        id: signOutOpener
        Connections {
            property var make
            target: AccountSession
            function onUserChanged() {
                if (!AccountSession.signedIn)
                    make()
            }
        }
    }

    TestCase {
        name: "SignIn"
        when: windowShown

        property int createUsers: 0

        function init() {
            failOnWarning(/.*/)
            VelitraGlobalKeys.resetSheetModel()
            AccountTestHelper.signOut()
            LoginSite.forgetToken()
            AccountTestHelper.clearBanners()
            AccountTestHelper.answer("/createUser", { UserID: "u-1", UserName: "Alice", code: "Q7K2" })
            LoginSite.mode = "echo"
            createUsers = AccountTestHelper.requests("/createUser")
        }
        // The first page warms WebEngine up (it says once that it draws without a GPU here).
        function initTestCase() {
            LoginSite.mode = "page"
            const sheet = createTemporaryObject(sheetComponent, root)
            settled(driverOf(sheet), "登录页")
            sheet.destroy()
        }
        function cleanupTestCase() { AccountTestHelper.setDark(false) }

        function named(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = named(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function driverOf(sheet) {
            tryVerify(() => sheet.page && named(sheet.page, "webPage") && named(sheet.page, "webPage").driver)
            return named(sheet.page, "webPage").driver
        }
        function settled(driver, title) {
            for (let i = 0; i < 100 && !(driver.state.pageTitle === title && !driver.state.isLoading); ++i)
                wait(100)
            compare(driver.state.pageURL + " " + driver.state.pageTitle,
                    driver.state.pageURL + " " + title)
            verify(!driver.state.isLoading)
        }
        function shownSheet() {
            tryVerify(() => host.sheetPresenter.body && host.sheetPresenter.body.content)
            return host.sheetPresenter.body.content
        }
        // Nothing of a sign-in happened: no token, no product request, no user, no greeting.
        function nothingStored() {
            compare(LoginSite.storedToken(), undefined)
            compare(AccountTestHelper.requests("/createUser"), createUsers)
            compare(AccountTestHelper.storedUserName(), undefined)
            verify(AccountTestHelper.banners.indexOf("🚀 欢迎回来") < 0, AccountTestHelper.banners)
        }
        // Lets a refused callback run its course; nothing here measures time.
        function settle() { wait(300) }

        function test_1_sign_in_through_the_login_sheet() {
            const before = AccountTestHelper.requests("/createUser")
            AccountSession.presentLoginPage(true)
            tryVerify(() => AccountTestHelper.storedUserName() === "Alice", 15000)
            compare(LoginSite.storedToken(), "web-token")
            compare(AccountTestHelper.requests("/createUser"), before + 1)
            compare(AccountTestHelper.lastBody("/createUser").email, "alice@example.org")
            // The page was opened with the session's state, which the site echoed.
            compare(LoginSite.lastState().length, 32)
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false)
            tryVerify(() => AccountTestHelper.banners.indexOf(root.hi) >= 0)
            compare(AccountTestHelper.banners[0], "🚀 欢迎回来")
            verify(AccountTestHelper.banners.indexOf("👋 Hi~ o(*￣▽￣*)ブ") < 0)
        }

        // Signed in, the site sees the sign-in cookie; after the profile page's sign-out it
        // does not any more.
        function test_2_sign_out_drops_the_cookie() {
            AccountSession.presentLoginPage(true)
            tryVerify(() => AccountTestHelper.storedUserName() === "Alice", 15000)
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false)
            AccountSession.presentProfilePage(true)
            const sheet = shownSheet()
            const driver = driverOf(sheet)
            settled(driver, "个人资料页")
            compare(LoginSite.lastHankoCookie(), "web-token")
            // The window opens its login sheet the moment the user is gone, as the main
            // window does; that load must not be cut by the clearing of the pages' data.
            LoginSite.mode = "page"
            let again = null
            const opener = signOutOpener.createObject(root, { make: () => {
                if (!again)
                    again = createTemporaryObject(sheetComponent, root)
            } })
            driver.evaluateJS("document.getElementById('logout').click()")
            tryVerify(() => AccountTestHelper.storedUserName() === undefined)
            compare(LoginSite.storedToken(), undefined)
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false)
            verify(again)
            settled(driverOf(again), "登录页")
            compare(LoginSite.lastHankoCookie(), "")
            // Still there a moment later: nothing cut it after it settled.
            settle()
            compare(driverOf(again).state.pageTitle, "登录页")
            opener.destroy()
        }

        // A login page that cannot load says so and offers a retry, never a blank sheet.
        function test_unreachable_page_says_so() {
            const sheet = createTemporaryObject(unreachableSheet, root)
            const driver = driverOf(sheet)
            const failure = named(sheet.page, "loadFailure")
            tryVerify(() => failure.visible, 15000)
            compare(named(sheet.page, "loadFailureText").text, "网页加载失败")
            mouseClick(named(sheet.page, "retryButton"))
            tryVerify(() => driver.state.isLoading || failure.visible)
            tryVerify(() => failure.visible, 15000)
        }

        function test_refused_through_another_port() {
            LoginSite.mode = "page"
            const sheet = createTemporaryObject(sheetComponent, root)
            const driver = driverOf(sheet)
            settled(driver, "登录页")
            const other = LoginSite.otherHits()
            driver.evaluateJS("document.getElementById('other').click()")
            tryVerify(() => LoginSite.otherHits() === other + 1)
            settle()
            nothingStored()
        }

        function test_refused_stale_state() {
            LoginSite.mode = "page"
            const first = createTemporaryObject(sheetComponent, root)
            settled(driverOf(first), "登录页")
            first.destroy()
            LoginSite.mode = "replay"
            const hits = LoginSite.hits("/")
            const second = createTemporaryObject(sheetComponent, root)
            tryVerify(() => LoginSite.hits("/") === hits + 1, 10000)
            settle()
            nothingStored()
        }

        function test_refused_after_the_sheet_closed() {
            LoginSite.mode = "page"
            const sheet = createTemporaryObject(sheetComponent, root)
            const driver = driverOf(sheet)
            settled(driver, "登录页")
            sheet.session.end()
            const hits = LoginSite.hits("/callback")
            driver.evaluateJS("document.getElementById('own').click()")
            tryVerify(() => LoginSite.hits("/callback") === hits + 1)
            settle()
            nothingStored()
        }

        function test_refused_https_login() {
            LoginSite.mode = "https"
            const hits = LoginSite.hits("/")
            const sheet = createTemporaryObject(sheetComponent, root)
            tryVerify(() => LoginSite.hits("/") === hits + 1, 10000)
            const driver = driverOf(sheet)
            tryVerify(() => !driver.state.isLoading, 15000)
            nothingStored()
        }

        function test_refused_from_outside() {
            LoginSite.mode = "page"
            const sheet = createTemporaryObject(sheetComponent, root)
            settled(driverOf(sheet), "登录页")
            // The live session's own state, but opened from the desktop.
            verify(!LoginSite.openFromOutside("quillora://login?user=%7B%22user_id%22%3A%22h1%22%2C%22email%22%3A%22a%40b%22%7D"
                                              + "&token=t&state=" + sheet.session.state))
            settle()
            nothingStored()
        }

        // Signed out, the account panel is the login page; its exit button closes the sheet.
        function test_account_panel_signed_out() {
            LoginSite.mode = "page"
            AccountSession.presentAccountPanel(true, "qrc:/quillora/images/quill_app_icon.svg")
            const panel = shownSheet()
            verify(!panel.showsProfile)
            const driver = driverOf(panel.content)
            settled(driver, "登录页")
            mouseClick(named(panel.content.page, "exitButton"))
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false)
        }

        // The profile panel's sign-out card opens the profile page, whose sign-out reaches us.
        function test_profile_panel_sign_out_card() {
            AccountTestHelper.signIn({ UserID: "u-1", UserName: "Alice" })
            AccountSession.presentAccountPanel(true, "qrc:/quillora/images/quill_app_icon.svg")
            const panel = shownSheet()
            verify(panel.showsProfile)
            const profile = panel.content
            profile.act({ name: "退出登录" })
            tryVerify(() => profile.webSheet.opened)
            const page = profile.webSheet.contentItem.item
            const driver = driverOf(page)
            settled(driver, "个人资料页")
            driver.evaluateJS("document.getElementById('logout').click()")
            tryVerify(() => AccountTestHelper.storedUserName() === undefined)
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false)
            // The pages' data is cleared on a later turn; let it happen before the next page.
            settle()
        }

        function test_screenshots_data() {
            return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
        }
        function test_screenshots(data) {
            AccountTestHelper.setDark(data.dark)
            LoginSite.mode = "page"
            AccountSession.presentLoginPage(true)
            const sheet = shownSheet()
            settled(driverOf(sheet), "登录页")
            // The sheet drawn over the dimmed page, in the page's look.
            const body = host.sheetPresenter.body
            const shown = () => {
                const image = grabImage(root)
                return Shots.drawn(image, root, body, root.color)
                        && !Shots.near(image.pixel(5, 5), root.color)
                        && Shots.isDark(image.pixel(5, 5)) === data.dark
                        ? image : null
            }
            tryVerify(shown, 15000)
            shown().save(AccountTestHelper.screenshotPath("login-sheet"))
            VelitraGlobalKeys.resetSheetModel()
        }
    }
}
