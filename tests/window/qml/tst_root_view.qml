import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Foundation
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

        SignalSpy { id: noticeSpy; signalName: "noticed" }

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
                { tag: "the window's minimum width", width: 700, sidebar: 180, content: 342 },
                { tag: "the content column gives way after the sidebar", width: 710, sidebar: 180, content: 352 },
                { tag: "the sidebar gives way first", width: 730, sidebar: 192, content: 360 },
                { tag: "the first width keeps the preferred ones", width: 1000, sidebar: 220, content: 360 },
                { tag: "a wide window widens the detail only", width: 1600, sidebar: 220, content: 360 },
            ]
        }
        // Every column lies inside the window, none below its minimum, at any window width.
        function test_columns_fit_the_window(data) {
            const root = createTemporaryObject(rootComponent, host, { width: data.width, height: 680 })
            waitForRendering(root)
            const sidebar = findChild(root, "sidebar")
            const content = findChild(root, "contentColumn")
            const detail = findChild(root, "detailPage")
            compare(sidebar.width, data.sidebar)
            compare(content.width, data.content)
            verify(detail.width >= detail.SplitView.minimumWidth, "detail " + detail.width)
            compare(detail.mapToItem(root, detail.width, 0).x, data.width)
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
        }

        function test_page_announced_while_made_gets_one_screen() {
            const holder = createTemporaryObject(earlyPage, host)
            verify(findChild(holder, "earlyColumn").screen)
            compare(findChild(findChild(holder, "earlyColumn"), "placeholderTitle").text, "对话")
            // Not one made and replaced at once, which lived on reading its lists until deleted.
            compare(holder.screensMade, 1)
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
            compare(findChild(column, "placeholderTitle").text, "详情")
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

        function test_image_viewer_shows_the_picture() {
            const root = makeRoot()
            const viewer = findChild(root, "imageViewer")
            compare(viewer.visible, false)
            WindowTest.setViewerImage(64, 32)
            GlobalKeys.showImageViewer = true
            tryCompare(viewer, "opened", true)
            const image = findChild(viewer.contentItem, "viewerImage") || viewer.contentItem
            tryCompare(image, "status", Image.Ready)
            compare(image.implicitWidth, 64)
            mouseClick(image)
            compare(GlobalKeys.showImageViewer, false)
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
