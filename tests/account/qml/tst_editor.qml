import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Account
import Quillora.AccountTest
import Quillora.Hud
import Quillora.Ui
import "shots.js" as Shots

// The profile editor over a fake product server.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    readonly property url logo: "qrc:/quillora/images/quill_app_icon.svg"
    readonly property var updated: ({ UserID: "u1", UserName: "新名字", Avatar: "https://img.test/i/public" })

    HudHost { id: host }

    Component {
        id: editorComponent
        Rectangle {
            property alias view: view
            property int closes: 0
            anchors.centerIn: parent
            width: view.implicitWidth
            height: view.implicitHeight
            radius: 12
            color: Theme.appBkgColor
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            UserEditView {
                id: view
                anchors.fill: parent
                logo: root.logo
                onCloseRequested: parent.closes += 1
            }
        }
    }

    TestCase {
        name: "UserEditView"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            AccountTestHelper.signIn({ UserID: "u1", UserName: "旧名字" })
            AccountTestHelper.clearBanners()
            AccountTestHelper.answer("/updateUserInfo", root.updated)
            AccountTestHelper.answerUpload(["https://img.test/i/thumbnail", "https://img.test/i/public"])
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
        // The titles of the banners on screen under item.
        function shownBanners(item) {
            let titles = []
            if (item.visible && item.title !== undefined && item.loading !== undefined && item.overlayContainer !== undefined)
                titles.push(item.title)
            for (let i = 0; i < item.children.length; ++i)
                titles = titles.concat(shownBanners(item.children[i]))
            return titles
        }
        function open() {
            const sheet = createTemporaryObject(editorComponent, root)
            waitForRendering(sheet)
            return sheet
        }
        function typeName(sheet, text) {
            const field = named(sheet, "editorName")
            field.forceActiveFocus()
            field.selectAll()
            if (text === "")
                keyClick(Qt.Key_Backspace)
            else
                keySequence(text)
        }

        // Both buttons are clipped to 40-point corners: round ends, no square corner.
        function test_buttons_have_round_ends_data() {
            return [{ tag: "save", name: "editorSave" }, { tag: "cancel", name: "editorCancel" }]
        }
        function test_buttons_have_round_ends(data) {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "名字" })
            const sheet = open()
            const button = named(sheet, data.name)
            compare(button.radius, 40)
            // The fill behind the label carries the corners (drawn round, not clipped, where
            // the renderer has no shader effects).
            const fill = button.contentItem.children[0]
            compare(fill.radius, 40)
            verify(fill.width > 0 && fill.height > 0)
        }

        // With the keys, "取消" takes Return and Enter as Space, and "保存" sends the name.
        function test_buttons_take_return_and_enter_data() {
            return [
                { tag: "cancel, Return", name: "editorCancel", key: Qt.Key_Return, sends: 0 },
                { tag: "cancel, Enter", name: "editorCancel", key: Qt.Key_Enter, sends: 0 },
                { tag: "save, Return", name: "editorSave", key: Qt.Key_Return, sends: 1 },
            ]
        }
        function test_buttons_take_return_and_enter(data) {
            const sheet = open()
            sheet.view.editor.username = "新名字"
            const before = AccountTestHelper.requests("/updateUserInfo")
            const button = named(sheet, data.name)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.activeFocus)
            keyClick(data.key)
            tryCompare(sheet, "closes", 1, 15000)
            compare(AccountTestHelper.requests("/updateUserInfo"), before + data.sends)
        }

        function test_starts_with_the_stored_name() {
            AccountTestHelper.signIn({ UserID: "u1", UserName: "旧名字", Avatar: "http://127.0.0.1:1/old.png" })
            ignoreWarning(/Connection refused/)
            const sheet = open()
            compare(named(sheet, "editorName").text, "旧名字")
            compare(sheet.view.editor.avatarUrl, "http://127.0.0.1:1/old.png")
            tryCompare(named(sheet, "avatarPicture"), "status", Image.Error, 15000)
            // While shown, banners go to the editor's own container.
            compare(Hud.hudContainerName, "AppContainerSheetTwo")
            sheet.destroy()
            tryVerify(() => Hud.hudContainerName !== "AppContainerSheetTwo", 15000)
        }

        function test_refused_before_sending_data() {
            return [
                { tag: "empty name", server: { UserID: "u1", UserName: "A" }, name: "", banner: "请输入用户名" },
                { tag: "no user id", server: { UserName: "A" }, name: "B", banner: "ID为空" },
                { tag: "empty user id", server: { UserID: "", UserName: "A" }, name: "B", banner: "ID为空" },
            ]
        }
        function test_refused_before_sending(data) {
            AccountTestHelper.signIn(data.server)
            const sheet = open()
            sheet.view.editor.username = data.name
            const before = AccountTestHelper.requests("/updateUserInfo")
            mouseClick(named(sheet, "editorSave"))
            compare(AccountTestHelper.banners, [data.banner])
            wait(50)
            compare(AccountTestHelper.requests("/updateUserInfo"), before)
            compare(sheet.closes, 0)
        }

        function test_name_only_data() {
            return [
                { tag: "a name", name: "新名字" },
                { tag: "blanks are sent unchanged", name: "   " },
            ]
        }
        function test_name_only(data) {
            const sheet = open()
            const uploads = AccountTestHelper.requests("/uploadAvtar")
            sheet.view.editor.username = data.name
            mouseClick(named(sheet, "editorSave"))
            compare(AccountTestHelper.banners, ["uploading"])
            verify(!named(sheet, "editorSave").enabled)
            tryCompare(sheet, "closes", 1, 15000)
            compare(AccountTestHelper.lastBody("/updateUserInfo"), { name: data.name })
            compare(AccountTestHelper.requests("/uploadAvtar"), uploads)
            compare(AccountTestHelper.storedUserName(), "新名字")
            compare(AccountTestHelper.banners, ["uploading", "✅ 更新成功"])
            verify(named(sheet, "editorSave").enabled)
        }

        function test_upload_then_update() {
            const sheet = open()
            const picture = AccountTestHelper.writePicture(300, 200, "small.png")
            sheet.view.editor.pick(picture)
            // The picked picture shows at once, before anything is sent.
            compare(named(sheet, "editorAvatar").url, picture)
            mouseClick(named(sheet, "editorSave"))
            tryCompare(sheet, "closes", 1, 15000)
            compare(AccountTestHelper.uploadedPictureSize(), Qt.size(300, 200))
            compare(AccountTestHelper.lastBody("/updateUserInfo"),
                    { name: "旧名字", avatar: "https://img.test/i/public" })
            compare(AccountTestHelper.storedAvatar(), "https://img.test/i/public")
        }

        function test_large_picture_is_scaled() {
            const sheet = open()
            sheet.view.editor.pick(AccountTestHelper.writePicture(6000, 4000, "large.jpg"))
            mouseClick(named(sheet, "editorSave"))
            tryCompare(sheet, "closes", 1, 20000)
            compare(AccountTestHelper.uploadedPictureSize(), Qt.size(1024, 682))
        }

        function test_failures_keep_the_sheet_data() {
            return [
                { tag: "not successful", success: false, data: root.updated, stored: "新名字" },
                { tag: "no user record", success: true, data: undefined, stored: "旧名字" },
                { tag: "another user's record", success: true,
                  data: { UserID: "u2", UserName: "别人" }, stored: "旧名字" },
            ]
        }
        function test_failures_keep_the_sheet(data) {
            AccountTestHelper.answer("/updateUserInfo", data.data, data.success)
            const sheet = open()
            sheet.view.editor.username = "新名字"
            mouseClick(named(sheet, "editorSave"))
            tryVerify(() => AccountTestHelper.banners.indexOf("❌ 出现错误") >= 0, 15000)
            // The error takes the place of the upload's banner, which would otherwise stay.
            tryVerify(() => String(shownBanners(root)) === "❌ 出现错误", 15000, String(shownBanners(root)))
            compare(sheet.closes, 0)
            compare(named(sheet, "editorName").text, "新名字")
            // A record of the signed-in user is still taken.
            compare(AccountTestHelper.storedUserName(), data.stored)
            tryVerify(() => named(sheet, "editorSave").enabled, 15000)
            const sent = AccountTestHelper.requests("/updateUserInfo")
            mouseClick(named(sheet, "editorSave"))
            tryVerify(() => AccountTestHelper.requests("/updateUserInfo") === sent + 1, 15000)
        }

        function test_unreadable_picture() {
            const sheet = open()
            const uploads = AccountTestHelper.requests("/uploadAvtar")
            // The avatar cannot show it either.
            ignoreWarning(/Unsupported image format/)
            sheet.view.editor.pick(AccountTestHelper.writeFile("not-a-picture.png", "plain text"))
            tryCompare(named(sheet, "avatarPicture"), "status", Image.Error, 15000)
            mouseClick(named(sheet, "editorSave"))
            tryVerify(() => AccountTestHelper.banners.length === 2, 15000)
            compare(AccountTestHelper.banners, ["uploading", "❌不存在图片：不支持的图片格式"])
            tryVerify(() => String(shownBanners(root)) === "❌不存在图片：不支持的图片格式", 15000,
                      String(shownBanners(root)))
            compare(AccountTestHelper.requests("/uploadAvtar"), uploads)
            compare(sheet.closes, 0)
            tryVerify(() => named(sheet, "editorSave").enabled, 15000)
        }

        function test_picker_error() {
            const sheet = open()
            sheet.view.editor.pick(AccountTestHelper.writePicture(10, 10, "p.png"))
            sheet.view.editor.pickFailed("没有权限")
            compare(AccountTestHelper.banners, ["❌相册发生错误：没有权限"])
            compare(sheet.view.editor.picture, "")
        }

        function test_cancel_mid_upload() {
            const sheet = open()
            sheet.view.editor.pick(AccountTestHelper.writePicture(800, 600, "mid.png"))
            mouseClick(named(sheet, "editorSave"))
            mouseClick(named(sheet, "editorCancel"))
            compare(sheet.closes, 1)
            sheet.destroy()
            // The update still completes and replaces the stored user.
            tryVerify(() => AccountTestHelper.storedUserName() === "新名字", 15000)
            compare(AccountTestHelper.storedAvatar(), "https://img.test/i/public")
        }

        function test_click_beside_the_field_takes_focus() {
            const sheet = open()
            const field = named(sheet, "editorName")
            field.forceActiveFocus()
            verify(field.activeFocus)
            mouseClick(sheet, 10, sheet.height - 10)
            verify(!field.activeFocus)
        }

        function test_screenshots_data() {
            return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
        }
        function test_screenshots(data) {
            AccountTestHelper.setDark(data.dark)
            const sheet = open()
            // The rounded sheet on the page in the page's look, its save button drawn on it.
            const shown = () => {
                const image = grabImage(root)
                return Shots.drawnAndRounded(image, root, sheet, root.color, 1)
                        && Shots.drawn(image, root, named(sheet, "editorSave"), sheet.color)
                        && Shots.isDark(image.pixel(5, 5)) === data.dark
                        ? image : null
            }
            tryVerify(shown)
            shown().save(AccountTestHelper.screenshotPath("editor"))
        }
    }
}
