import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Account
import Quillora.AccountTest
import Quillora.Hud
import Quillora.Ui
import "shots.js" as Shots

// The profile panel and the account panel in the application's sheet.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    readonly property url logo: "qrc:/quillora/images/quill_app_icon.svg"

    HudHost { id: host }

    Component {
        id: panelComponent
        UserView {
            width: 667
            height: 627
            logo: root.logo
        }
    }

    TestCase {
        name: "UserView"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            AccountTestHelper.signOut()
            AccountTestHelper.clearBanners()
            VelitraGlobalKeys.resetSheetModel()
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
        function card(panel, name) {
            const found = named(panel, "card-" + name)
            verify(found, name)
            return found
        }
        function cardText(panel, name) {
            const text = named(card(panel, name), "cardText")
            return text.visible ? text.text : undefined
        }

        function test_no_user_still_draws() {
            const panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
            compare(named(panel, "profileName").text, "昵称")
            verify(!named(panel, "profileVerified").visible)
            compare(named(panel, "profileAvatar").url, "")
            compare(cardText(panel, "邀请链接"), undefined)
            compare(cardText(panel, "邀请人数"), "0")
            mouseClick(card(panel, "邀请链接"))
            compare(AccountTestHelper.banners, ["暂无邀请码"])
        }

        function test_copy_invite_link_data() {
            return [
                { tag: "a code", code: "INV1", link: "https://login.example.org/?code=INV1" },
                { tag: "an empty code", code: "", link: "https://login.example.org/?code=" },
                { tag: "a code is not escaped", code: "a b&c", link: "https://login.example.org/?code=a b&c" },
            ]
        }
        function test_copy_invite_link(data) {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A", code: data.code })
            AccountTestHelper.setClipboard("")
            const panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
            compare(cardText(panel, "邀请链接"), data.code)
            mouseClick(card(panel, "邀请链接"))
            compare(AccountTestHelper.clipboard(), data.link)
            compare(AccountTestHelper.banners, [])
        }

        function test_red_dot_and_bursts() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A", code: "C" })
            const panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
            const invite = card(panel, "邀请链接")
            verify(named(invite, "cardDot").visible)
            for (const other of ["邀请人数", "退出登录"])
                verify(!named(card(panel, other), "cardDot").visible, other)
            mouseClick(invite)
            verify(!named(invite, "cardDot").visible)
            mouseClick(invite)
            compare(invite.count, 2)
            verify(!named(invite, "cardDot").visible)
            compare(AccountTestHelper.clipboard(), "https://login.example.org/?code=C")
        }

        function test_grid_rebuilt_on_user_change() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A", code: "C", Invitations: 1 })
            const panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
            mouseClick(card(panel, "邀请链接"))
            compare(card(panel, "邀请链接").count, 1)
            // Same user by the user's equality: nothing is rebuilt.
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A", code: "C", Invitations: 5 })
            compare(card(panel, "邀请链接").count, 1)
            compare(cardText(panel, "邀请人数"), "1")
            // Another name: new cards with their counts at 0 and the red dot back.
            AccountTestHelper.signIn({ UserID: "u1", UserName: "B", code: "C", Invitations: 5 })
            compare(card(panel, "邀请链接").count, 0)
            verify(named(card(panel, "邀请链接"), "cardDot").visible)
            compare(cardText(panel, "邀请人数"), "5")
            compare(named(panel, "profileName").text, "B")
        }

        function test_extra_cards_come_first() {
            let ran = []
            const panel = createTemporaryObject(panelComponent, root, {
                extraModels: [ { name: "甲", text: "1", icon: "", confetti: false, action: () => ran.push("甲") },
                               { name: "乙", text: "2", icon: "", confetti: true, action: () => ran.push("乙") } ] })
            compare(panel.cards().map(c => c.name), ["乙", "甲", "邀请链接", "邀请人数", "退出登录"])
            // An extra card runs its own action, once per tap, and nothing of the built-in ones.
            mouseClick(card(panel, "甲"))
            mouseClick(card(panel, "乙"))
            mouseClick(card(panel, "乙"))
            compare(ran, ["甲", "乙", "乙"])
            compare(panel.safariLink, "")
        }

        // Card titles are looked up in the account texts' table by their name.
        function test_card_titles_are_looked_up() {
            AccountTestHelper.setAccountTexts({ "邀请人数": "Invited", "退出登录": "Sign out" })
            const panel = createTemporaryObject(panelComponent, root)
            compare(named(card(panel, "邀请人数"), "cardTitle").text, "Invited")
            compare(named(card(panel, "退出登录"), "cardTitle").text, "Sign out")
            compare(named(card(panel, "邀请链接"), "cardTitle").text, "邀请链接")
            AccountTestHelper.setAccountTexts({})
        }

        function test_verified_mark_data() {
            return [
                { tag: "verified", hanko: { verified: true }, shown: true, tint: Theme.successGreen },
                { tag: "not verified", hanko: { verified: false }, shown: true, tint: Theme.gray183 },
                { tag: "unknown", hanko: {}, shown: false },
            ]
        }
        function test_verified_mark(data) {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A" }, data.hanko)
            const panel = createTemporaryObject(panelComponent, root)
            const mark = named(panel, "profileVerified")
            compare(mark.visible, data.shown)
            if (data.shown)
                compare(mark.tint, data.tint)
        }

        function test_refresh_indicator() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A" })
            AccountTestHelper.answer("/user", { UserID: "u1", UserName: "新名字" })
            const panel = createTemporaryObject(panelComponent, root)
            const before = AccountTestHelper.requests("/user")
            mouseClick(named(panel, "profileRefresh"))
            verify(panel.userRefreshLoading)
            verify(named(panel, "profileRefreshing").visible)
            tryCompare(panel, "userRefreshLoading", false, 15000)
            compare(AccountTestHelper.requests("/user"), before + 1)
            compare(named(panel, "profileName").text, "新名字")
            AccountTestHelper.answer("/user", undefined)
        }

        function test_badge_opens_editor() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A" })
            const panel = createTemporaryObject(panelComponent, root)
            waitForRendering(panel)
            const avatar = named(panel, "profileAvatar")
            mouseClick(avatar, avatar.width - 10, avatar.height - 10)
            verify(panel.showEditUser)
            tryVerify(() => panel.editorSheet.opened, 15000)
            verify(panel.editorSheet.contentItem.item.editor)
            panel.showEditUser = false
            tryVerify(() => !panel.editorSheet.visible, 15000)
        }

        function test_account_panel_shows_the_profile() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "林小禾", code: "Q7K2", Invitations: 3 },
                                     { verified: true })
            AccountSession.presentAccountPanel(true, root.logo)
            tryVerify(() => host.sheetPresenter.body && host.sheetPresenter.body.content
                            && host.sheetPresenter.body.content.showsProfile)
            const panel = host.sheetPresenter.body.content.content
            // Framed relative to the window: 1000 × 940 / 1.5.
            compare(panel.implicitWidth, 1000 / 1.5)
            compare(panel.implicitHeight, 940 / 1.5)
            mouseClick(named(panel, "profileCancel"))
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false, 15000)
        }

        function test_escape_closes_only_the_sheet_over_the_panel_data() {
            return [
                { tag: "editor", open: panel => panel.showEditUser = true, sheet: "editorSheet" },
                { tag: "profile page", open: panel => panel.safariLink = "https://127.0.0.1:9/profile",
                  sheet: "profileWebSheet" },
            ]
        }
        // Escape over the panel closes the sheet on top; the next one closes the panel.
        function test_escape_closes_only_the_sheet_over_the_panel(data) {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A" })
            AccountSession.presentAccountPanel(true, root.logo)
            tryVerify(() => host.sheetPresenter.body && host.sheetPresenter.body.content
                            && host.sheetPresenter.body.content.showsProfile, 15000)
            const panel = host.sheetPresenter.body.content.content
            const sheet = data.sheet === "editorSheet" ? panel.editorSheet : panel.webSheet
            data.open(panel)
            tryVerify(() => sheet.opened, 15000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible, 15000)
            compare(VelitraGlobalKeys.showSheetModel.presented, true)
            verify(host.sheetPresenter.sheet.visible)
            keyClick(Qt.Key_Escape)
            tryCompare(VelitraGlobalKeys.showSheetModel, "presented", false, 15000)
        }

        function test_screenshots_data() {
            return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
        }
        function test_screenshots(data) {
            AccountTestHelper.setDark(data.dark)
            AccountTestHelper.signIn({ UserID: "u1", UserName: "林小禾", code: "Q7K2", Invitations: 3 },
                                     { verified: true })
            AccountSession.presentAccountPanel(true, root.logo)
            tryVerify(() => host.sheetPresenter.body && host.sheetPresenter.body.content, 15000)
            // The panel's sheet over the dimmed page in the page's look, the round avatar on it.
            const body = host.sheetPresenter.body
            const shown = () => {
                const image = grabImage(root)
                const name = named(body, "profileName")
                const avatar = named(body, "profileAvatar")
                return name && avatar && name.text === "林小禾"
                        && Shots.drawn(image, root, body, root.color)
                        && Shots.roundedOver(image, root, avatar, 4)
                        && Shots.isDark(image.pixel(5, 5)) === data.dark
                        ? image : null
            }
            tryVerify(shown, 15000)
            shown().save(AccountTestHelper.screenshotPath("profile-panel"))
            VelitraGlobalKeys.resetSheetModel()
        }
    }
}
