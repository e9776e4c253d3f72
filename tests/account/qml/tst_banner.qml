import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Account
import Quillora.AccountTest
import Quillora.Hud
import Quillora.Ui
import "shots.js" as Shots

// The user banner and the avatar: signed out and in, counters, placeholder, badge.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    readonly property url logo: "qrc:/quillora/images/quill_app_icon.svg"

    // The window's sidebar as the banner sits in it.
    Rectangle {
        id: sidebar
        width: 280
        height: parent.height
        color: Theme.chatListBkgColor
    }

    Component {
        id: bannerComponent
        UserBanner {
            x: 10
            y: 10
            width: 260
            logo: root.logo
            subtitle: "Token数目"
        }
    }
    Component {
        id: avatarComponent
        Avatar {
            property int edits: 0
            logo: root.logo
            onEditRequested: edits += 1
        }
    }

    Component {
        id: lockedSheet
        LoginSheet { width: 667; height: 627 }
    }
    SignalSpy { id: quitSpy; target: AccountSession; signalName: "quitRequested" }

    TestCase {
        name: "UserBanner"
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

        // A build without a login site opens no (white) sheet: a banner says there is none.
        function test_sign_in_without_a_login_site_says_so() {
            AccountTestHelper.setLoginSite(false)
            const banner = createTemporaryObject(bannerComponent, sidebar)
            waitForRendering(banner)
            mouseClick(banner)
            compare(VelitraGlobalKeys.showSheetModel.presented, false)
            AccountSession.presentLoginPage(true)
            compare(VelitraGlobalKeys.showSheetModel.presented, false)
            tryVerify(() => AccountTestHelper.banners.indexOf("此版本没有登录网站") >= 0)
            AccountTestHelper.setLoginSite(true)
            mouseClick(banner)
            verify(VelitraGlobalKeys.showSheetModel.presented)
        }

        // The window's own sign-in sheet closes only for a stored user, so its "退出" leaves
        // the program; the shared sheet is not what it closes.
        function test_locked_sign_in_sheet_exit_leaves_the_program() {
            const sheet = createTemporaryObject(lockedSheet, root)
            const exit = named(sheet, "exitButton")
            verify(exit)
            compare(exit.text, "退出")
            quitSpy.clear()
            mouseClick(exit)
            compare(quitSpy.count, 1)
        }

        function test_signed_out_offers_sign_in() {
            const banner = createTemporaryObject(bannerComponent, sidebar)
            waitForRendering(banner)
            verify(named(banner, "bannerSignIn").visible)
            compare(named(banner, "bannerSignIn").text, "点击登录")
            verify(!named(banner, "bannerAvatar").visible)
            mouseClick(banner)
            const model = VelitraGlobalKeys.showSheetModel
            verify(model.presented)
            verify(String(model.sheetContent.source).endsWith("/AccountPanel.qml"))
            compare(model.sheetContent.properties.logo, root.logo)
        }

        function test_user_and_counters_data() {
            return [
                { tag: "full record", server: { UserID: "u1", UserName: "林小禾", Invitations: 3, Tokens: 12000 },
                  name: "林小禾", invitations: "邀请人数：3", tokens: "Token数目：12000" },
                { tag: "counts as text", server: { UserID: "u1", UserName: "A", Invitations: "7", Tokens: "42" },
                  name: "A", invitations: "邀请人数：7", tokens: "Token数目：42" },
                { tag: "nothing but an id", server: { UserID: "u1" },
                  name: "昵称", invitations: "邀请人数：0", tokens: "Token数目：0" },
            ]
        }
        function test_user_and_counters(data) {
            AccountTestHelper.signIn(data.server)
            const banner = createTemporaryObject(bannerComponent, sidebar)
            waitForRendering(banner)
            // The prompt is not made while someone is signed in.
            compare(named(banner, "bannerSignIn"), null)
            verify(named(banner, "bannerAvatar").visible)
            compare(named(banner, "bannerName").text, data.name)
            compare(named(banner, "bannerInvitations").text, data.invitations)
            compare(named(banner, "bannerTokens").text, data.tokens)
            // A sign-out turns it back into the prompt.
            AccountTestHelper.signOut()
            verify(named(banner, "bannerSignIn").visible)
        }

        function test_click_replaces_a_shown_sheet() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "A" })
            VelitraGlobalKeys.presentSheet("qrc:/qt/qml/Quillora/Account/qml/QuilloraICONView.qml", {})
            const before = VelitraGlobalKeys.showSheetModel
            const banner = createTemporaryObject(bannerComponent, sidebar)
            mouseClick(banner)
            verify(VelitraGlobalKeys.showSheetModel !== before)
            verify(String(VelitraGlobalKeys.showSheetModel.sheetContent.source).endsWith("/AccountPanel.qml"))
        }

        function test_avatar_placeholder_data() {
            return [
                { tag: "40 gives a logo of 28", side: 40, logo: 28 },
                { tag: "120 gives a logo of 84", side: 120, logo: 84 },
            ]
        }
        function test_avatar_placeholder(data) {
            // Nothing answers on port 1: the picture never loads.
            ignoreWarning(/Connection refused/)
            const avatar = createTemporaryObject(avatarComponent, root,
                { url: "http://127.0.0.1:1/a.png", size: Qt.size(data.side, data.side) })
            tryCompare(named(avatar, "avatarPicture"), "status", Image.Error, 15000)
            const placeholder = named(avatar, "avatarPlaceholder")
            verify(placeholder.parent.visible)
            compare(placeholder.width, data.logo)
            compare(placeholder.height, data.logo)
            verify(!avatar.loaded)
        }

        function test_avatar_badge_data() {
            return [ { tag: "editable", editable: true }, { tag: "not editable", editable: false } ]
        }
        function test_avatar_badge(data) {
            const avatar = createTemporaryObject(avatarComponent, root,
                { size: Qt.size(120, 120), editable: data.editable })
            waitForRendering(avatar)
            const badge = named(avatar, "avatarEditBadge")
            compare(badge.visible, data.editable)
            mouseClick(avatar, avatar.width - 10, avatar.height - 10)
            mouseClick(avatar, avatar.width - 10, avatar.height - 10)
            // One request per tap; nothing here ever takes one back.
            compare(avatar.edits, data.editable ? 2 : 0)
        }

        function layered(item) {
            if (item.layer.enabled)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = layered(item.children[i])
                if (found)
                    return found
            }
            return null
        }

        // The avatar is cut round (a layer, a render pass of its own) only while its picture
        // shows; the placeholder is round of itself.
        function test_avatar_cut_while_the_picture_shows() {
            const avatar = createTemporaryObject(avatarComponent, root, { size: Qt.size(40, 40) })
            waitForRendering(avatar)
            const clip = named(avatar, "avatarClip")
            compare(clip.radius, 0)
            avatar.url = root.logo
            tryCompare(avatar, "loaded", true)
            compare(clip.radius, 20)
            // Fading out, it stays cut until it is gone.
            avatar.url = ""
            verify(!avatar.loaded)
            verify(named(avatar, "avatarPicture").opacity > 0)
            compare(clip.radius, 20)
            tryCompare(clip, "radius", 0)
        }

        // With shaders the card is one fill: blend, watermark and round corners, with no layer
        // drawn first; the watermark keeps to the round corner.
        function test_card_drawn_in_one_pass() {
            if (GraphicsInfo.api === GraphicsInfo.Software)
                skip("the card's shader is drawn only by a hardware scene graph")
            AccountTestHelper.signIn({ UserID: "u1", UserName: "林小禾" })
            const banner = createTemporaryObject(bannerComponent, sidebar)
            tryVerify(() => Shots.drawn(grabImage(root), root, banner, sidebar.color))
            compare(layered(banner), null)
            const image = grabImage(root)
            const at = (x, y) => {
                const p = banner.mapToItem(root, x, y)
                return image.pixel(Math.floor(p.x), Math.floor(p.y))
            }
            const blend = (x, y) => {
                const t = (x * banner.width + y * banner.height)
                        / (banner.width * banner.width + banner.height * banner.height)
                return Qt.rgba(Theme.slate.r + (Theme.deepNavy.r - Theme.slate.r) * t,
                               Theme.slate.g + (Theme.deepNavy.g - Theme.slate.g) * t,
                               Theme.slate.b + (Theme.deepNavy.b - Theme.slate.b) * t, 1)
            }
            // The blend where nothing lies over it, the watermark's orange over it at its centre.
            const free = [8.5, banner.height - 8.5]
            verify(Shots.near(at(free[0], free[1]), blend(free[0], free[1])))
            const mark = [banner.width - 40.5, 30.5]
            const over = at(mark[0], mark[1])
            verify(!Shots.near(over, blend(mark[0], mark[1])))
            verify(over.r > blend(mark[0], mark[1]).r + 0.1)
            // Both right corners, watermark and all, are cut away.
            verify(Shots.near(at(banner.width - 1.5, 1.5), sidebar.color))
            verify(Shots.near(at(banner.width - 1.5, banner.height - 1.5), sidebar.color))
        }

        // The card is drawn from a picture, as the icons are: on the software GL rasteriser a
        // shader item of its own costs the first frame a compile of its own.
        function test_card_has_no_shader_of_its_own() {
            const banner = createTemporaryObject(bannerComponent, sidebar)
            waitForRendering(banner)
            const shaded = []
            const walk = item => {
                if (item.fragmentShader !== undefined || item.vertexShader !== undefined)
                    shaded.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(banner)
            compare(shaded.length, 0)
        }

        function test_screenshots_data() {
            return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
        }
        function test_screenshots(data) {
            AccountTestHelper.setDark(data.dark)
            const banner = createTemporaryObject(bannerComponent, sidebar)
            // The banner's rounded card on the sidebar, in the sidebar's look.
            const shown = () => {
                const image = grabImage(root)
                return Shots.drawnAndRounded(image, root, banner, sidebar.color, 1)
                        && Shots.near(image.pixel(5, root.height - 5), sidebar.color)
                        && Shots.isDark(image.pixel(5, root.height - 5)) === data.dark
                        ? image : null
            }
            tryVerify(shown)
            shown().save(AccountTestHelper.screenshotPath("banner-signed-out"))
            AccountTestHelper.signIn({ UserID: "u1", UserName: "林小禾", Invitations: 3, Tokens: 12000,
                                       })
            const name = named(banner, "bannerName")
            tryVerify(() => name.visible && name.text === "林小禾")
            tryVerify(shown)
            shown().save(AccountTestHelper.screenshotPath("banner-signed-in"))
        }
    }
}
