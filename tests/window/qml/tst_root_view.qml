import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Foundation
import Quillora.Hud
import Quillora.Ui
import Quillora.Window
import Quillora.WindowTest

// The root view over the program's store with fixture bots and a stored user.
Item {
    id: host
    width: 1000
    height: 940

    TestCase {
        id: testCase
        name: "RootView"
        when: windowShown
        width: 1000
        height: 940

        Component {
            id: rootComponent
            RootView { width: 1000; height: 940 }
        }
        Component {
            id: signInPage
            Rectangle { objectName: "signInPage"; color: "white" }
        }
        Component {
            id: pickerPage
            Rectangle { objectName: "pickerPage"; color: "white" }
        }
        // A page that counts the taps it gets, as a card takes them, and scrolls under the wheel.
        Component {
            id: pointerProbe
            Flickable {
                id: probe
                required property var page
                property int presses: 0
                objectName: "pointerProbe"
                contentHeight: 5000
                Item {
                    width: probe.width
                    height: 5000
                    TapHandler { onTapped: probe.presses += 1 }
                    TapHandler { acceptedButtons: Qt.RightButton; onTapped: probe.presses += 1 }
                }
            }
        }

        SignalSpy { id: noticeSpy; signalName: "noticed" }

        Component {
            id: newChatButton
            Button {
                text: "新建对话"
                anchors.centerIn: parent
                onClicked: GlobalKeys.showCharactorSelectView = true
            }
        }

        Component {
            id: sizedPage
            Item {
                required property var page
                property size sizeWhenComplete
                Component.onCompleted: sizeWhenComplete = Qt.size(width, height)
            }
        }
        Component {
            id: sizedColumn
            Item {
                width: 420
                height: 360
                PageColumn {
                    objectName: "sizedColumn"
                    anchors.fill: parent
                    page: Pages.tutorial()
                }
            }
        }

        // A column whose page comes while it is being made, as the window's first appearance
        // announces the conversations.
        Component {
            id: earlyPage
            Item {
                id: holder
                property int screensMade: 0
                property var shownPage
                width: 400
                height: 400
                PageColumn {
                    objectName: "earlyColumn"
                    anchors.fill: parent
                    page: holder.shownPage
                    onScreenChanged: if (screen) holder.screensMade += 1
                }
                Component.onCompleted: holder.shownPage = Pages.mine()
            }
        }

        function init() {
            failOnWarning(/.*/)
            WindowTest.removeAllBots()
            WindowTest.storeUser(true)
            WindowTest.setLoginPage(true)
            ThreeStore.contentID = undefined
            ThreeStore.detailID = undefined
            GlobalKeys.showSettings = false
            GlobalKeys.showImageViewer = false
            GlobalKeys.showCharactorSelectView = false
            VelitraGlobalKeys.resetSheetModel()
            HotKeyManager.registerKeys()
            noticeSpy.clear()
        }

        function makeRoot() {
            const root = createTemporaryObject(rootComponent, host)
            verify(root)
            noticeSpy.target = root.controller
            waitForRendering(root)
            // The sheets and the viewer come on the turn after the first frame.
            tryVerify(() => findChild(root, "imageViewer") !== null)
            return root
        }

        function rowTitles(root) {
            const rows = findChild(root, "sidebarRows")
            const titles = []
            for (let i = 0; i < rows.count; ++i)
                titles.push(findChild(rows.itemAtIndex(i), "rowTitle").text)
            return titles
        }
        function rowCount(root, index) {
            const rows = findChild(root, "sidebarRows")
            return findChild(rows.itemAtIndex(index), "rowCount").text
        }

        function test_rows_and_live_counts_in_order() {
            WindowTest.addBots("templet", 3)
            WindowTest.addBots("conversaion", 2)
            const root = makeRoot()
            compare(rowTitles(root), ["角色", "模板", "对话", "精选", "Prompt 进阶课程"])
            tryCompare(findChild(findChild(root, "sidebarRows").itemAtIndex(1), "rowCount"), "text", "3")
            verify(Number(rowCount(root, 0)) > 0)
            compare(rowCount(root, 2), "2")
            compare(rowCount(root, 3), "0")
            compare(rowCount(root, 4), "2")
            compare(findChild(root, "userSectionHeader").text, "用户信息")

            // The counts follow the store.
            WindowTest.addBots("conversaion", 1)
            tryCompare(findChild(findChild(root, "sidebarRows").itemAtIndex(2), "rowCount"), "text", "3")
            // A favourite is a conversation too.
            WindowTest.addBots("star", 2)
            tryCompare(findChild(findChild(root, "sidebarRows").itemAtIndex(3), "rowCount"), "text", "2")
            tryCompare(findChild(findChild(root, "sidebarRows").itemAtIndex(2), "rowCount"), "text", "5")
        }

        function test_row_contents_sit_in_the_middle_of_the_row() {
            const root = makeRoot()
            const rows = findChild(root, "sidebarRows")
            for (let i = 0; i < rows.count; ++i) {
                const row = rows.itemAtIndex(i)
                for (const name of ["rowTitle", "rowCount"]) {
                    const label = findChild(row, name)
                    const middle = label.mapToItem(row, 0, label.height / 2).y
                    fuzzyCompare(middle, row.height / 2, 1, name + " of row " + i)
                }
            }
        }

        function test_columns_fit_the_window_data() {
            return [
                { tag: "the window's minimum width collapses the sidebar", width: 700, sidebar: 0, content: 340 },
                { tag: "a narrow window widens the content column first", width: 800, sidebar: 0, content: 360 },
                { tag: "just wide enough for the sidebar", width: 910, sidebar: 188, content: 340 },
                { tag: "the sidebar gives way first", width: 940, sidebar: 218, content: 340 },
                { tag: "the first width keeps the preferred ones", width: 1000, sidebar: 220, content: 360 },
                { tag: "a wide window widens the detail only", width: 1600, sidebar: 220, content: 360 },
            ]
        }
        // Every column lies inside the window, none below its minimum, at any window width; the
        // conversation keeps a readable width.
        function test_columns_fit_the_window(data) {
            const root = createTemporaryObject(rootComponent, host, { width: data.width, height: 680 })
            waitForRendering(root)
            const sidebar = findChild(root, "sidebar")
            const content = findChild(root, "contentColumn")
            const detail = findChild(root, "detailPage")
            compare(sidebar.visible, data.sidebar > 0)
            if (data.sidebar > 0)
                compare(sidebar.width, data.sidebar)
            compare(content.width, data.content)
            compare(content.mapToItem(root, 0, 0).x, data.sidebar > 0 ? data.sidebar + 1 : 0)
            verify(detail.width >= 700 - 1 - 340, "detail " + detail.width)
            compare(detail.mapToItem(root, detail.width, 0).x, data.width)
        }

        function test_sidebar_collapses_by_button_key_and_width() {
            const root = createTemporaryObject(rootComponent, host, { width: 1000, height: 680 })
            waitForRendering(root)
            const sidebar = findChild(root, "sidebar")
            const detail = findChild(root, "detailPage")
            const toggle = findChild(root, "sidebarToggle")
            compare(sidebar.visible, true)
            compare(toggle.Accessible.name, "隐藏边栏")
            mouseClick(toggle)
            compare(sidebar.visible, false)
            compare(toggle.Accessible.name, "显示边栏")
            tryCompare(detail, "width", 1000 - 1 - 360)
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            tryCompare(detail, "width", 1000 - 2 - 220 - 360)

            // Narrowed, it goes on its own and the conversation keeps its width; widened, it
            // comes back as the user left it.
            root.width = 700
            compare(sidebar.visible, false)
            tryCompare(detail, "width", 700 - 1 - 340)
            root.width = 1000
            compare(sidebar.visible, true)
            keyClick(Qt.Key_F9)
            root.width = 700
            root.width = 1000
            compare(sidebar.visible, false, "hidden by the user, it stays hidden")
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
        }

        function test_sidebar_floats_over_a_narrow_window() {
            const root = createTemporaryObject(rootComponent, host, { width: 700, height: 680 })
            waitForRendering(root)
            const sidebar = findChild(root, "sidebar")
            const detail = findChild(root, "detailPage")
            compare(sidebar.visible, false)
            // A window that starts narrow starts without it: it is made as it first shows.
            compare(findChild(root, "sidebarRows"), null)
            mouseClick(findChild(root, "sidebarToggle"))
            compare(sidebar.visible, true)
            // Over the columns, which keep their widths.
            compare(sidebar.x, 0)
            compare(sidebar.width, 220)
            compare(detail.width, 700 - 1 - 340)
            // A page chosen there is where the user goes: the sidebar makes way.
            tryVerify(() => findChild(root, "sidebarRow3"))
            mouseClick(findChild(root, "sidebarRow3"))
            compare(ThreeStore.contentID.kind, Pages.Star)
            compare(sidebar.visible, false)
            // So does the page shown already.
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            mouseClick(findChild(root, "sidebarRow3"))
            compare(sidebar.visible, false)
            // A click beside it closes it too.
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            mouseClick(root, 600, 400)
            compare(sidebar.visible, false)
            compare(ThreeStore.contentID.kind, Pages.Star)
            // And Escape.
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            keyClick(Qt.Key_Escape)
            compare(sidebar.visible, false)
        }

        // A floating sidebar has the keys as it opens, at its chosen row; Tab walks only its own
        // controls, none of the dimmed columns, and the keys go back where they were as it closes.
        function test_floating_sidebar_keeps_the_keys_data() {
            return [
                { tag: "closed by Escape", close: "escape" },
                { tag: "closed by F9", close: "f9" },
            ]
        }
        function test_floating_sidebar_keeps_the_keys(data) {
            const root = createTemporaryObject(rootComponent, host, { width: 700, height: 680 })
            waitForRendering(root)
            const sidebar = findChild(root, "sidebar")
            const toggle = findChild(root, "sidebarToggle")
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            tryVerify(() => findChild(root, "sidebarRow2") && findChild(root, "sidebarRow2").activeFocus)
            compare(ThreeStore.contentID.kind, Pages.Mine)
            const inSidebar = item => {
                for (let at = item; at; at = at.parent) {
                    if (at === sidebar)
                        return true
                }
                return false
            }
            for (let i = 0; i < 12; ++i) {
                keyClick(Qt.Key_Tab)
                const holder = root.Window.activeFocusItem
                verify(inSidebar(holder), "Tab " + (i + 1) + " went to " + holder)
            }
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(inSidebar(root.Window.activeFocusItem))
            keyClick(data.close === "escape" ? Qt.Key_Escape : Qt.Key_F9)
            compare(sidebar.visible, false)
            tryVerify(() => toggle.activeFocus)
        }

        // The row the floating sidebar gives the keys to shows its ring only when the keyboard
        // opened it.
        function test_floating_sidebar_rings_its_row_only_for_the_keyboard_data() {
            return [
                { tag: "opened by a click", keys: false },
                { tag: "opened by F9", keys: true },
            ]
        }
        function test_floating_sidebar_rings_its_row_only_for_the_keyboard(data) {
            const root = createTemporaryObject(rootComponent, host, { width: 700, height: 680 })
            waitForRendering(root)
            const toggle = findChild(root, "sidebarToggle")
            if (data.keys)
                keyClick(Qt.Key_F9)
            else
                mouseClick(toggle)
            tryVerify(() => findChild(root, "sidebarRow2") && findChild(root, "sidebarRow2").activeFocus)
            compare(findChild(root, "sidebarRow2").visualFocus, data.keys)
            keyClick(Qt.Key_Tab)
            verify(root.Window.activeFocusItem.visualFocus)
        }

        // While the sidebar floats, what lies under it and under the dimmed columns takes no
        // press, right click or wheel: a click beside the sidebar only closes it.
        function test_floating_sidebar_keeps_the_pointer_from_what_it_covers() {
            WindowRegistry.registerPageComponent(Pages.Mine, pointerProbe)
            const root = createTemporaryObject(rootComponent, host, { width: 700, height: 680 })
            ThreeStore.contentID = Pages.mine()
            waitForRendering(root)
            const probe = findChild(root, "pointerProbe")
            verify(probe)
            const sidebar = findChild(root, "sidebar")
            keyClick(Qt.Key_F9)
            tryVerify(() => findChild(root, "sidebarRows") !== null)
            compare(sidebar.visible, true)

            // On the sidebar, below its rows and banner.
            const empty = sidebar.height - 120
            mouseClick(root, 100, empty, Qt.RightButton)
            mouseWheel(root, 100, empty, 0, -360)
            compare(probe.presses, 0)
            compare(probe.contentY, 0)
            mouseClick(root, 100, empty)
            compare(probe.presses, 0)
            compare(sidebar.visible, true)

            // Beside it, over the dimmed column: the sidebar closes, and that is all.
            mouseWheel(root, 280, empty, 0, -360)
            compare(probe.contentY, 0)
            mouseClick(root, 280, empty, Qt.RightButton)
            compare(sidebar.visible, false)
            keyClick(Qt.Key_F9)
            compare(sidebar.visible, true)
            mouseClick(root, 280, empty)
            compare(sidebar.visible, false)
            compare(probe.presses, 0)
            // With the sidebar shut, the column has the pointer again.
            mouseClick(root, 280, empty)
            compare(probe.presses, 1)
            WindowRegistry.registerPageComponent(Pages.Mine, null)
        }

        function test_controls_take_the_theme_in_both_looks_data() {
            return [
                { tag: "light", dark: false, base: "#ffffff", text: "#1c1c1e" },
                { tag: "dark", dark: true, base: "#18191c", text: "#ebebf0" },
            ]
        }
        // Fields in the columns and in the sheets take the look's colours, and a disabled control
        // reads differently from an enabled one; a change of look reaches controls already shown.
        function test_controls_take_the_theme_in_both_looks(data) {
            WindowTest.setDark(!data.dark)
            const root = makeRoot()
            WindowTest.setDark(data.dark)
            const field = createTemporaryQmlObject("import QtQuick.Controls; TextField { text: \"字\" }", root)
            const slider = createTemporaryQmlObject("import QtQuick.Controls; Slider { enabled: false }", root)
            verify(Qt.colorEqual(field.palette.base, data.base), String(field.palette.base))
            verify(Qt.colorEqual(field.color, data.text), String(field.color))
            verify(!Qt.colorEqual(slider.palette.disabled.dark, slider.palette.active.dark))
            verify(!Qt.colorEqual(field.palette.disabled.text, field.palette.active.text))
            verify(Qt.colorEqual(slider.palette.dark, slider.palette.disabled.dark), "the disabled slider draws disabled")

            mouseClick(findChild(root, "settingsButton"))
            const sheet = findChild(root, "settingsSheet")
            tryCompare(sheet, "opened", true)
            const inSheet = createTemporaryQmlObject("import QtQuick.Controls; TextField {}", sheet.contentItem)
            verify(Qt.colorEqual(inSheet.palette.base, data.base), String(inSheet.palette.base))
            GlobalKeys.showSettings = false
            tryCompare(sheet, "visible", false)
            WindowTest.setDark(false)
        }

        function test_first_appearance_selects_the_conversations() {
            const root = makeRoot()
            verify(ThreeStore.contentID !== undefined)
            compare(ThreeStore.contentID.kind, Pages.Mine)
            compare(findChild(root, "sidebarRow2").selected, true)
            compare(WindowTest.storedValue("AppIsFirstInstalled"), false)
            // The content column shows the page's placeholder until its screen is registered.
            compare(findChild(findChild(root, "contentPage"), "placeholderTitle").text, "对话")
            compare(findChild(findChild(root, "detailPage"), "emptyColumn").visible, true)
            // A second appearance keeps the selection.
            ThreeStore.contentID = Pages.star()
            root.controller.firstAppear()
            compare(ThreeStore.contentID.kind, Pages.Star)
        }

        function test_row_click_selects_and_empties_the_detail() {
            const root = makeRoot()
            ThreeStore.detailID = Pages.markdown("打开的页面")
            const row = findChild(root, "sidebarRow3")
            mouseClick(row)
            compare(ThreeStore.contentID.kind, Pages.Star)
            compare(ThreeStore.detailID, undefined)
            compare(row.selected, true)
            compare(findChild(findChild(root, "contentPage"), "placeholderTitle").text, "精选")
            // The column keeps its own title whatever page it shows.
            compare(findChild(root, "contentHeader").title, "对话")
            ThreeStore.contentID = undefined
            compare(findChild(root, "contentHeader").title, "对话")
        }

        // The ring marks the keyboard's place: a row clicked with the mouse shows none, a row
        // reached with Tab does.
        function test_sidebar_row_rings_only_for_the_keyboard() {
            const root = makeRoot()
            const ring = row => {
                for (let i = 0; i < row.children.length; ++i) {
                    if (row.children[i] instanceof FocusMark)
                        return row.children[i]
                }
                return null
            }
            for (const name of ["sidebarRow0", "sidebarRow2"]) {
                const row = findChild(root, name)
                mouseClick(row)
                waitForRendering(root)
                verify(!ring(row).visible, name + " rings after a click")
            }
            const clicked = findChild(root, "sidebarRow2")
            clicked.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            const next = findChild(root, "sidebarRow3")
            tryVerify(() => next.activeFocus)
            verify(ring(next).visible)
        }

        function test_page_announced_while_made_gets_one_screen() {
            const holder = createTemporaryObject(earlyPage, host)
            verify(findChild(holder, "earlyColumn").screen)
            compare(findChild(findChild(holder, "earlyColumn"), "placeholderTitle").text, "对话")
            // Not one made and replaced at once, which lived on reading its lists until deleted.
            compare(holder.screensMade, 1)
        }

        // A screen is made at its column's size: one made without a size laid its lists out
        // for no width first, then again for the column's.
        function test_screen_is_made_at_its_columns_size() {
            WindowRegistry.registerPageComponent(Pages.Tutorial, sizedPage)
            const holder = createTemporaryObject(sizedColumn, host)
            const screen = findChild(holder, "sizedColumn").screen
            verify(screen)
            compare(screen.sizeWhenComplete, Qt.size(420, 360))
            compare(screen.width, 420)
            holder.width = 500
            compare(screen.width, 500)
            WindowRegistry.registerPageComponent(Pages.Tutorial, null)
        }

        function test_equal_page_keeps_its_screen() {
            const root = makeRoot()
            const column = findChild(root, "contentPage")
            const before = column.screen
            ThreeStore.contentID = Pages.mine()
            verify(column.screen === before)
            // Same hash value, other page: a new screen.
            ThreeStore.contentID = Pages.markdown("mine")
            verify(column.screen !== before)
            // A Markdown page is an empty view: neither its text nor a placeholder.
            verify(column.screen !== null)
            compare(findChild(column.screen, "placeholderTitle"), null)
            compare(column.screen.children.length, 0)
            compare(findChild(column, "emptyColumn").visible, false)
        }

        function test_settings_button_and_hot_key_open_the_sheet() {
            const root = makeRoot()
            const sheet = findChild(root, "settingsSheet")
            mouseClick(findChild(root, "settingsButton"))
            compare(GlobalKeys.showSettings, true)
            tryCompare(sheet, "opened", true)
            GlobalKeys.showSettings = false
            tryCompare(sheet, "visible", false)

            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(GlobalKeys.showSettings, true)
            tryCompare(sheet, "opened", true)
            // Pressed again while open, it stays open.
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(GlobalKeys.showSettings, true)
            compare(sheet.visible, true)
            mouseClick(findChild(sheet.body, "cancelButton"))
            compare(GlobalKeys.showSettings, false)
            tryCompare(sheet, "visible", false)
        }

        function test_new_chat_hot_key_opens_an_untitled_chat() {
            const root = makeRoot()
            ThreeStore.contentID = Pages.star()
            const posts = WindowTest.newChatPosts
            keyClick(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
            compare(WindowTest.newChatPosts, posts + 1)
            compare(WindowTest.storedConversations(), 1)
            compare(ThreeStore.detailID.kind, Pages.Chatlist)
            compare(ThreeStore.detailID.title, "未命名")
            compare(ThreeStore.contentID.kind, Pages.Star)
            compare(findChild(findChild(root, "detailPage"), "placeholderTitle").text, "未命名")
        }

        function test_hot_keys_after_unregister_and_double_register() {
            makeRoot()
            const posts = WindowTest.newChatPosts
            HotKeyManager.unregisterKeys()
            keyClick(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(WindowTest.newChatPosts, posts)
            compare(GlobalKeys.showSettings, false)
            HotKeyManager.unregisterKeys()

            HotKeyManager.registerKeys()
            HotKeyManager.registerKeys()
            keyClick(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
            compare(WindowTest.newChatPosts, posts + 1)
            // Shift+Return belongs to the conversation's input, not to the window.
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(WindowTest.newChatPosts, posts + 1)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(GlobalKeys.showSettings, true)
            GlobalKeys.showSettings = false

            // Registered twice, the keys are one registration: one unregistering turns both off.
            HotKeyManager.unregisterKeys()
            keyClick(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(WindowTest.newChatPosts, posts + 1)
            compare(GlobalKeys.showSettings, false)
            HotKeyManager.registerKeys()
        }

        function test_expired_sign_in_opens_the_sign_in_sheet_and_says_so() {
            WindowRegistry.registerSheetComponent(WindowRegistry.SignIn, signInPage)
            const root = makeRoot()
            VelitraGlobalKeys.presentSheetComponent(pickerPage)
            const previous = VelitraGlobalKeys.showSheetModel
            WindowTest.postJWTExpired()
            verify(VelitraGlobalKeys.showSheetModel !== previous)
            compare(VelitraGlobalKeys.showSheetModel.presented, true)
            verify(VelitraGlobalKeys.showSheetModel.sheetContent.component === signInPage)
            compare(noticeSpy.count, 1)
            compare(noticeSpy.signalArguments[0][0], "⚠️ 登录已过期，请重新登陆")
            // A user is stored, so the window's own sign-in sheet stays closed.
            compare(findChild(root, "signInSheet").visible, false)
            VelitraGlobalKeys.resetSheetModel()
        }

        // The first frame waits for none of the hidden parts, unless one is to show at once.
        function test_hidden_parts_come_after_the_first_frame_data() {
            return [
                { tag: "signed in", signedIn: true },
                { tag: "nobody signed in: the sign-in sheet shows at once", signedIn: false },
            ]
        }
        function test_hidden_parts_come_after_the_first_frame(data) {
            WindowRegistry.registerSheetComponent(WindowRegistry.SignIn, signInPage)
            WindowTest.storeUser(data.signedIn)
            const root = createTemporaryObject(rootComponent, host)
            verify(root)
            compare(root.firstFrameShown, false)
            compare(findChild(root, "imageViewer") !== null, !data.signedIn)
            compare(findChild(root, "settingsSheet") !== null, !data.signedIn)
            if (!data.signedIn)
                compare(findChild(root, "signInSheet").visible, true)
            tryCompare(root, "firstFrameShown", true)
            verify(findChild(root, "imageViewer"))
            verify(findChild(root, "characterSheet"))
            verify(findChild(root, "agentSheet"))
            compare(findChild(root, "signInSheet").visible, !data.signedIn)
            WindowTest.storeUser(true)
        }

        function test_sign_in_sheet_covers_the_window_without_a_user() {
            WindowRegistry.registerSheetComponent(WindowRegistry.SignIn, signInPage)
            WindowTest.storeUser(false)
            let root = makeRoot()
            const sheet = findChild(root, "signInSheet")
            tryCompare(sheet, "opened", true)
            verify(sheet.body)
            compare(sheet.body.objectName, "signInPage")
            // Escape does not close it; storing a user does.
            keyClick(Qt.Key_Escape)
            compare(sheet.visible, true)
            WindowTest.storeUser(true)
            tryCompare(sheet, "visible", false)

            // Without a login page to sign in on, no sheet shows (it could never close).
            WindowTest.storeUser(false)
            WindowTest.setLoginPage(false)
            root = makeRoot()
            compare(root.controller.signInRequired, false)
            compare(findChild(root, "signInSheet").visible, false)
        }

        function test_drop_imports_each_file_once_and_reports_refusals() {
            const root = makeRoot()
            const good = WindowTest.writeBotFile("翻译.gpt", "翻译助手")
            const notJson = WindowTest.writeFile("notes.gpt", "这不是 JSON")
            const finished = createTemporaryObject(spyComponent, testCase, { target: root.controller })
            verify(root.controller.importDroppedFiles([good, good, notJson, "https://example.org/a.gpt"]))
            compare(root.controller.importing, true)
            finished.wait(5000)
            compare(finished.signalArguments[0][0], 1)
            compare(root.controller.importing, false)
            compare(WindowTest.storedConversations(), 1)
            compare(noticeSpy.count, 2)
            verify(noticeSpy.signalArguments[0][0].startsWith("notes.gpt："))
            verify(noticeSpy.signalArguments[1][0].indexOf("https://example.org/a.gpt") >= 0)
            tryCompare(findChild(root, "sidebarRow2"), "count", 1)
        }
        Component {
            id: spyComponent
            SignalSpy { signalName: "importFinished" }
        }

        function test_image_viewer_shows_the_picture_data() {
            return [
                { tag: "a small picture", width: 64, height: 32, shown: 64 },
                { tag: "a picture smaller than the window is not blown up", width: 400, height: 300, shown: 400 },
                // The viewer is the window less its margins: 1000 - 2 * 24 across, 940 - 2 * 24 down.
                { tag: "a larger one is fitted to the window", width: 4000, height: 3000, shown: 952 },
            ]
        }
        function test_image_viewer_shows_the_picture(data) {
            const root = makeRoot()
            const viewer = findChild(root, "imageViewer")
            compare(viewer.visible, false)
            WindowTest.setViewerImage(data.width, data.height)
            GlobalKeys.showImageViewer = true
            tryCompare(viewer, "opened", true)
            const image = findChild(viewer.contentItem, "viewerImage")
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitWidth, data.width)
            fuzzyCompare(image.width, data.shown, 1)
            fuzzyCompare(image.height, data.shown * data.height / data.width, 1)
            // Zoomed in with the wheel, it grows past its own size; shown again, it starts over.
            mouseWheel(viewer.contentItem, viewer.contentItem.width / 2, viewer.contentItem.height / 2, 0, 240)
            verify(image.width > data.shown * 1.3, "zoomed " + image.width)
            mouseClick(viewer.contentItem, 5, 5)
            compare(GlobalKeys.showImageViewer, false)
            tryCompare(viewer, "visible", false)
            GlobalKeys.showImageViewer = true
            tryCompare(viewer, "opened", true)
            fuzzyCompare(image.width, data.shown, 1)
            keyClick(Qt.Key_Escape)
            tryCompare(viewer, "visible", false)
        }

        // A card in a sheet that reacts to a tap and closes the sheet, as the character picker's
        // do, over a list whose rows react to taps too.
        Component {
            id: sheetOverTaps
            Item {
                id: under
                property int tapsBelow: 0
                property int tapsInSheet: 0
                property bool shown: true
                width: 1000
                height: 940
                TapHandler { onTapped: under.tapsBelow++ }
                WindowSheet {
                    objectName: "tapSheet"
                    shown: under.shown
                    content: Component {
                        Item {
                            Rectangle {
                                objectName: "card"
                                width: 200
                                height: 200
                                color: "steelblue"
                                TapHandler {
                                    onTapped: {
                                        under.tapsInSheet++
                                        under.shown = false
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        function test_tap_in_a_sheet_stays_in_the_sheet() {
            const under = createTemporaryObject(sheetOverTaps, host)
            const sheet = findChild(under, "tapSheet")
            tryCompare(sheet, "opened", true)
            mouseClick(findChild(sheet.body, "card"))
            compare(under.tapsInSheet, 1)
            tryCompare(sheet, "visible", false)
            compare(under.tapsBelow, 0)
            // With the sheet gone the same place reaches the list again.
            mouseClick(under, sheet.x + 100, sheet.y + 100)
            compare(under.tapsBelow, 1)
        }

        // Sheets of a button and a text field, of buttons only, and of content that places
        // the keys itself.
        Component {
            id: keysSheet
            Item {
                property alias sheet: sheet
                property Component body
                width: 1000
                height: 940
                WindowSheet {
                    id: sheet
                    shown: true
                    content: parent.body
                }
            }
        }
        Component {
            id: buttonThenField
            Column {
                Button { objectName: "close"; text: "取消" }
                TextField { objectName: "first" }
                TextField { objectName: "second" }
            }
        }
        Component {
            id: buttonsOnly
            Row {
                Label { text: "说明" }
                Button { objectName: "first"; text: "好" }
                Button { objectName: "second"; text: "取消" }
            }
        }
        Component {
            id: placesItsKeys
            Column {
                TextField { objectName: "second" }
                TextField { objectName: "first"; Component.onCompleted: forceActiveFocus() }
            }
        }

        // As a desktop dialog does, an opened sheet has the keys at its first text field, else
        // at its first control: typing needs no Tab first.
        function test_an_opened_sheet_gives_the_keys_to_its_first_control_data() {
            return [
                { tag: "first text field", body: buttonThenField },
                { tag: "first control without a field", body: buttonsOnly },
                { tag: "content that placed them", body: placesItsKeys },
            ]
        }
        function test_an_opened_sheet_gives_the_keys_to_its_first_control(data) {
            const holder = createTemporaryObject(keysSheet, host, { body: data.body })
            tryCompare(holder.sheet, "opened", true)
            const first = findChild(holder.sheet.body, "first")
            tryVerify(() => first.activeFocus)
            verify(!findChild(holder.sheet.body, "second").activeFocus)
        }

        function test_settings_sheet_opens_with_the_keys_at_the_key_field_and_cancel_takes_return() {
            const root = makeRoot()
            const sheet = findChild(root, "settingsSheet")
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            tryCompare(sheet, "opened", true)
            const field = findChild(sheet.body, "apiKeyField")
            tryVerify(() => field.activeFocus)
            // And a second opening, made afresh, has them there again.
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            compare(GlobalKeys.showSettings, false)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            tryCompare(sheet, "opened", true)
            tryVerify(() => findChild(sheet.body, "apiKeyField").activeFocus)
            // One Shift-Tab back is "取消", which Return presses.
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(findChild(sheet.body, "cancelButton").activeFocus)
            keyClick(Qt.Key_Return)
            compare(GlobalKeys.showSettings, false)
            tryCompare(sheet, "visible", false)
        }

        // A banner raised while a window sheet is open shows over that sheet, not under it;
        // once the sheet has closed, banners go to the window again.
        function test_banner_shows_over_an_open_sheet_data() {
            return [
                { tag: "settings", sheet: "settingsSheet" },
                { tag: "character picker", sheet: "characterSheet" },
                { tag: "sign-in", sheet: "signInSheet" },
            ]
        }
        function test_banner_shows_over_an_open_sheet(data) {
            WindowRegistry.registerSheetComponent(WindowRegistry.CharacterPicker, pickerPage)
            WindowRegistry.registerSheetComponent(WindowRegistry.SignIn, signInPage)
            if (data.sheet === "signInSheet")
                WindowTest.storeUser(false)
            const root = makeRoot()
            if (data.sheet === "settingsSheet")
                GlobalKeys.showSettings = true
            if (data.sheet === "characterSheet")
                GlobalKeys.showCharactorSelectView = true
            const sheet = findChild(root, data.sheet)
            tryCompare(sheet, "opened", true)
            const layer = findChild(sheet.contentItem, "sheetBanners")
            verify(layer && layer.item)
            compare(Hud.hudContainerName, "AppContainerSheetID")
            const windowContainer = findChild(root, "windowBanners")
            ContainerManager.showMessage("横幅在上")
            tryVerify(() => layer.item.shownEntries().length === 1)
            compare(windowContainer.shownEntries().length, 0)
            // The banner is drawn above the sheet's content.
            verify(layer.z > 0)
            ContainerManager.dismissHud()
            tryVerify(() => layer.item.shownEntries().length === 0)

            if (data.sheet === "signInSheet")
                WindowTest.storeUser(true)
            GlobalKeys.showSettings = false
            GlobalKeys.showCharactorSelectView = false
            tryCompare(sheet, "visible", false)
            compare(Hud.hudContainerName, "AppContainer")
            ContainerManager.showMessage("横幅在窗口")
            tryVerify(() => windowContainer.shownEntries().length === 1)
            ContainerManager.dismissHud()
            tryVerify(() => windowContainer.shownEntries().length === 0)
        }

        // The settings sheet carries its own navigation stack: pages pushed there, or a whole
        // path assigned, show in the sheet, and it starts empty each time it opens.
        function test_settings_sheet_has_its_own_navigation() {
            const root = makeRoot()
            const sheet = findChild(root, "settingsSheet")
            GlobalKeys.showSettings = true
            tryCompare(sheet, "opened", true)
            const nav = sheet.body
            compare(nav.objectName, "settingsNavigation")
            compare(nav.pathManager.path.length, 0)
            verify(findChild(nav.currentItem, "cancelButton"))
            nav.pathManager.path = [Pages.mine(), Pages.star()]
            compare(nav.depth, 3)
            compare(nav.currentItem.page.kind, Pages.Star)
            nav.pathManager.path = [Pages.mine()]
            tryCompare(nav, "depth", 2)
            compare(nav.currentItem.page.kind, Pages.Mine)
            GlobalKeys.showSettings = false
            tryCompare(sheet, "visible", false)
            GlobalKeys.showSettings = true
            tryCompare(sheet, "opened", true)
            compare(sheet.body.pathManager.path.length, 0)
            compare(sheet.body.depth, 1)
            GlobalKeys.showSettings = false
            tryCompare(sheet, "visible", false)
        }

        // While the sign-in sheet covers the window, the hot keys open nothing behind it.
        function test_hot_keys_wait_behind_the_sign_in_sheet() {
            WindowRegistry.registerSheetComponent(WindowRegistry.SignIn, signInPage)
            WindowTest.storeUser(false)
            const root = makeRoot()
            tryCompare(findChild(root, "signInSheet"), "opened", true)
            const posts = WindowTest.newChatPosts
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            keyClick(Qt.Key_N, Qt.ControlModifier | Qt.ShiftModifier)
            compare(GlobalKeys.showSettings, false)
            compare(WindowTest.newChatPosts, posts)
            WindowTest.storeUser(true)
            tryCompare(findChild(root, "signInSheet"), "visible", false)
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            compare(GlobalKeys.showSettings, true)
            GlobalKeys.showSettings = false
        }

        // A sheet opened from the keyboard and closed with Escape gives the keys back to the
        // button that opened it: Tab goes on from there, Space opens it again.
        function test_closed_sheet_gives_the_keys_back_to_its_button_data() {
            return [
                { tag: "settings", button: "settingsButton", sheet: "settingsSheet" },
                { tag: "new chat", button: "", sheet: "characterSheet" },
            ]
        }
        function test_closed_sheet_gives_the_keys_back_to_its_button(data) {
            WindowRegistry.registerSheetComponent(WindowRegistry.CharacterPicker, pickerPage)
            const root = makeRoot()
            // The new-chat button stands for a page's own, as the conversation list has.
            const button = data.button ? findChild(root, data.button)
                                       : createTemporaryObject(newChatButton, findChild(root, "contentPage"))
            const sheet = findChild(root, data.sheet)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus)
            keyClick(Qt.Key_Space)
            tryCompare(sheet, "opened", true)
            verify(!button.activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            tryVerify(() => button.activeFocus)
            verify(button.visualFocus)
            keyClick(Qt.Key_Space)
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        function test_registered_character_picker_opens_in_its_sheet() {
            WindowRegistry.registerSheetComponent(WindowRegistry.CharacterPicker, pickerPage)
            const root = makeRoot()
            GlobalKeys.showCharactorSelectView = true
            const sheet = findChild(root, "characterSheet")
            tryCompare(sheet, "opened", true)
            compare(sheet.body.objectName, "pickerPage")
            keyClick(Qt.Key_Escape)
            compare(GlobalKeys.showCharactorSelectView, false)
        }
    }
}
