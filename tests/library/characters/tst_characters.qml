import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Foundation
import Quillora.Library
import Quillora.Ui
import Quillora.LibraryTest
import Quillora.Window

// The character browser in both settings: the page (a tap opens the detail) and the picker
// sheet (700 wide, "取消", a tap closes the sheet and then starts a chat); the built-in robots
// while the server is slow, the templates joining them, the search and the clipboard robot.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: pageComponent
        CharacterBrowserPage { anchors.fill: parent }
    }
    Component {
        id: cardComponent
        RobotRow {}
    }
    Component {
        id: sheetComponent
        CharacterPickerSheet { anchors.fill: parent }
    }
    // The picker in the window's sheet, as the program shows it.
    Component {
        id: pickerSheetComponent
        WindowSheet {
            readonly property var browser: body ? body.browser : null
            content: sheetComponent
            shown: GlobalKeys.showCharactorSelectView
            onDismissed: GlobalKeys.showCharactorSelectView = false
        }
    }

    TestCase {
        name: "Characters"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            LibraryFixture.hold(false)
            LibraryFixture.serveTemplates([])
            LibraryFixture.setDark(false)
            ThreeStore.detailID = undefined
            GlobalKeys.showCharactorSelectView = false
        }

        function openPage() {
            const screen = createTemporaryObject(pageComponent, root, { page: Pages.charactor(Pages.Detail) })
            verify(screen)
            waitForRendering(screen.view.browser)
            waitForRowsAhead(screen.view.browser)
            return screen.view.browser
        }
        // The list makes the rows just below sight ahead of time, one at a time between frames.
        // Qt 6.4's ListView keeps the number of a row still being made when rows before it go,
        // and cancels that stale number as it closes, with a warning. Searches come once those
        // rows are made: the last row made ends past what the list keeps ready, or is the last.
        function waitForRowsAhead(browser) {
            const rows = browser.rows
            tryVerify(() => {
                let last = -1
                for (let i = 0; i < rows.count; ++i) {
                    if (rows.itemAtIndex(i))
                        last = i
                }
                if (last === rows.count - 1)
                    return true
                const item = rows.itemAtIndex(last)
                return item !== null && item.y + item.height + rows.spacing > rows.contentY + rows.height + rows.cacheBuffer
            }, 5000, "rows ahead of sight made")
        }
        function titles(browser) {
            const out = []
            for (let i = 0; i < browser.categories.count; ++i)
                out.push(browser.categories.data(browser.categories.index(i, 0), Qt.UserRole + 2))
            return out
        }
        function rowDelegate(browser, name) {
            const rows = browser.rows
            for (let i = 0; i < rows.count; ++i) {
                rows.positionViewAtIndex(i, ListView.Contain)
                const item = rows.itemAtIndex(i)
                if (item && item.name === name)
                    return item
            }
            return null
        }
        function cardAt(row, index) {
            row.cards.positionViewAtIndex(index, ListView.Contain)
            tryVerify(() => row.cards.itemAtIndex(index) !== null)
            return row.cards.itemAtIndex(index)
        }
        function firstCard(row) {
            return cardAt(row, 0)
        }

        function test_builtInRobotsWhileTheServerIsSlow_thenTemplatesJoin() {
            LibraryFixture.serveTemplates([{ name: "网络写手", category: "写作", prompt: "写网文" },
                                           { name: "新角色", category: "Zeta", prompt: "新" }])
            LibraryFixture.hold(true)
            const before = LibraryFixture.requests
            const browser = openPage()
            tryCompare(LibraryFixture, "waiting", 1)
            compare(browser.categories.count, 17)
            verify(titles(browser).indexOf("写作(11)") >= 0)
            LibraryFixture.hold(false)
            tryVerify(() => titles(browser).indexOf("写作(12)") >= 0)
            verify(titles(browser).indexOf("Zeta(1)") >= 0)
            compare(LibraryFixture.requests, before + 1)
            // The template comes after the built-in robots of its row.
            const row = rowDelegate(browser, "写作")
            verify(row)
            compare(row.robots[row.robots.length - 1].name, "网络写手")
            // Latin names come before Chinese ones.
            compare(titles(browser)[0], "A(2)")
            compare(titles(browser)[1], "Zeta(1)")
        }

        function test_detailModeTapOpensTheDetailPage() {
            const posts = LibraryFixture.newChatPosts
            const browser = openPage()
            compare(browser.creating, false)
            compare(findChild(browser, "cancelButton").visible, false)
            compare(findChild(browser, "browserStack").width, browser.width)
            const row = rowDelegate(browser, "写作")
            const card = firstCard(row)
            mouseClick(card)
            verify(ThreeStore.detailID !== undefined)
            compare(ThreeStore.detailID.kind, Pages.CharactorDetail)
            compare(LibraryFixture.detailRobotName(), row.robots[0].name)
            compare(LibraryFixture.newChatPosts, posts)
        }

        // Without a mouse: Tab goes from the search into the rows, one stop a row; the arrows
        // walk a row's cards, which scroll into sight and show a ring; Return opens the card.
        function test_keysWalkTheCards() {
            const browser = openPage()
            waitForRendering(browser)
            browser.searchField.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            const first = browser.rows.itemAtIndex(0)
            tryVerify(() => first.cards.activeFocus)
            keyClick(Qt.Key_Tab)
            const second = browser.rows.itemAtIndex(1)
            tryVerify(() => second.cards.activeFocus)
            const cards = second.cards
            compare(cards.currentIndex, 0)
            const last = second.robots.length - 1
            for (let i = 0; i < last; ++i)
                keyClick(Qt.Key_Right)
            compare(cards.currentIndex, last)
            const card = cards.itemAtIndex(last)
            tryVerify(() => {
                const at = card.mapToItem(cards, 0, 0).x
                return at >= 0 && at + card.width <= cards.width
            })
            verify(findChild(card, "cardFocusMark").visible)
            verify(!findChild(cards.itemAtIndex(0), "cardFocusMark").visible)
            keyClick(Qt.Key_Return)
            verify(ThreeStore.detailID !== undefined)
            compare(ThreeStore.detailID.kind, Pages.CharactorDetail)
            compare(LibraryFixture.detailRobotName(), second.robots[last].name)
            // Shift+Tab goes back to the row above, whose place is kept.
            keyClick(Qt.Key_Backtab)
            tryVerify(() => first.cards.activeFocus)
            // A click shows no ring.
            mouseClick(firstCard(second))
            verify(!findChild(cards.itemAtIndex(0), "cardFocusMark").visible)
        }

        function test_createModeClosesTheSheetThenStartsAChat() {
            GlobalKeys.showCharactorSelectView = true
            const sheet = createTemporaryObject(sheetComponent, root)
            const browser = sheet.browser
            waitForRendering(browser)
            compare(browser.creating, true)
            compare(findChild(browser, "browserStack").width, 700)
            const cancel = findChild(browser, "cancelButton")
            verify(cancel.visible)
            compare(cancel.text, "取消")
            const posts = LibraryFixture.newChatPosts
            const row = rowDelegate(browser, "写作")
            mouseClick(firstCard(row))
            compare(LibraryFixture.newChatPosts, posts + 1)
            compare(LibraryFixture.sheetShownAtPost, false)
            compare(GlobalKeys.showCharactorSelectView, false)
            compare(LibraryFixture.lastNewChatName, row.robots[0].name)
            // "取消" closes the sheet without a chat.
            GlobalKeys.showCharactorSelectView = true
            mouseClick(cancel)
            compare(GlobalKeys.showCharactorSelectView, false)
            compare(LibraryFixture.newChatPosts, posts + 1)
        }

        function openPickerSheet() {
            GlobalKeys.showCharactorSelectView = true
            const sheet = createTemporaryObject(pickerSheetComponent, root)
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.browser)
            waitForRowsAhead(sheet.browser)
            return sheet
        }

        // The sheet opens with the keys in its search field: typing searches at once.
        function test_pickerSheetOpensWithTheKeysInTheSearch() {
            const sheet = openPickerSheet()
            tryVerify(() => sheet.browser.searchField.activeFocus)
            keyClick(Qt.Key_X)
            compare(sheet.browser.searchField.text, "x")
            GlobalKeys.showCharactorSelectView = false
            tryCompare(sheet, "visible", false)
        }

        // One Escape closes the picker wherever its keys are, and starts no chat.
        function test_oneEscapeClosesThePicker_data() {
            return [
                { tag: "in the search field", holder: "searchField", typed: "" },
                { tag: "in the search field with a search", holder: "searchField", typed: "翻译" },
                { tag: "on 取消", holder: "cancelButton", typed: "" },
            ]
        }
        function test_oneEscapeClosesThePicker(data) {
            const posts = LibraryFixture.newChatPosts
            const sheet = openPickerSheet()
            sheet.browser.searchField.text = data.typed
            const holder = findChild(sheet.browser, data.holder)
            holder.forceActiveFocus()
            verify(holder.activeFocus)
            keyClick(Qt.Key_Escape)
            compare(GlobalKeys.showCharactorSelectView, false)
            tryCompare(sheet, "visible", false)
            compare(LibraryFixture.newChatPosts, posts)
        }

        // "取消" with the keys takes Return and Enter as Space.
        function test_cancelTakesReturnAndEnter_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }
        function test_cancelTakesReturnAndEnter(data) {
            const posts = LibraryFixture.newChatPosts
            const sheet = openPickerSheet()
            const cancel = findChild(sheet.browser, "cancelButton")
            cancel.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(GlobalKeys.showCharactorSelectView, false)
            tryCompare(sheet, "visible", false)
            compare(LibraryFixture.newChatPosts, posts)
        }

        function test_searchRegroups_data() {
            return [
                { tag: "one word", text: "翻译", expect: ["语言(4)", "计算机科学(1)"], none: false },
                { tag: "two words", text: "英语 翻译", expect: ["语言(1)"], none: false },
                { tag: "lower case misses capitals", text: "sql", expect: [], none: true },
                { tag: "a miss", text: "没有这种角色", expect: [], none: true },
            ]
        }
        function test_searchRegroups(data) {
            const browser = openPage()
            mouseClick(browser.searchField)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            browser.searchField.text = data.text
            if (data.none) {
                compare(browser.categories.count, 0)
            } else {
                for (const title of data.expect)
                    verify(titles(browser).indexOf(title) >= 0, titles(browser).join(","))
            }
            browser.searchField.text = "   "
            compare(browser.categories.count, 17)
        }

        function test_clipboardRobot() {
            const browser = openPage()
            const row = rowDelegate(browser, "A")
            const index = row.robots.findIndex(robot => robot.name === "从剪贴板输入")
            verify(index >= 0)
            const card = cardAt(row, index)
            LibraryFixture.setClipboard(undefined)
            mouseClick(card)
            compare(ThreeStore.detailID, undefined)
            LibraryFixture.setClipboard("你是一位资深的翻译")
            mouseClick(card)
            compare(LibraryFixture.detailRobotName(), "从剪贴板输入:你是一位资...")
            compare(LibraryFixture.detailRobotPrompt(), "你是一位资深的翻译")
            // The card still shows the catalogue's robot.
            compare(row.robots[index].name, "从剪贴板输入")
        }

        // Every row and every card of the catalogue, scrolled end to end.
        function test_everyRowAndCardScrolled() {
            const browser = openPage()
            const rows = browser.rows
            for (let i = 0; i < rows.count; ++i) {
                rows.positionViewAtIndex(i, ListView.Contain)
                const row = rows.itemAtIndex(i)
                verify(row)
                row.cards.positionViewAtEnd()
                waitForRendering(row)
            }
            rows.positionViewAtEnd()
            waitForRendering(rows)
        }

        // The card cuts the name at four lines, the signature at three and the prompt at five;
        // without an emoji the name starts at the top.
        function test_cardCutsLongTexts_data() {
            return [
                { tag: "with emoji", hasEmoji: true },
                { tag: "without emoji", hasEmoji: false },
            ]
        }
        function test_cardCutsLongTexts(data) {
            const longText = "很长的文字".repeat(30)
            const card = createTemporaryObject(cardComponent, root, {
                name: longText, signature: longText, prompt: longText, emoji: "🪶", hasEmoji: data.hasEmoji })
            waitForRendering(card)
            const lines = { robotName: 4, robotSignature: 3, robotPrompt: 5 }
            for (const name in lines) {
                const text = findChild(card, name)
                compare(text.lineCount, lines[name], name)
                verify(text.truncated, name)
            }
            compare(findChild(card, "emojiTile").visible, data.hasEmoji)
            const nameTop = findChild(card, "robotName").mapToItem(card, 0, 0).y
            verify(data.hasEmoji ? nameTop > 40 : nameTop < 1)
        }

        function test_cardTextsReadOnTheirColour_data() {
            return [
                { tag: "dark slate takes white", tint: Qt.rgba(34 / 255, 44 / 255, 49 / 255, 1), ink: "#ffffff" },
                { tag: "yellow takes black", tint: Qt.rgba(1, 184 / 255, 49 / 255, 1), ink: "#000000" },
                { tag: "orange-red takes black", tint: Qt.rgba(254 / 255, 79 / 255, 45 / 255, 1), ink: "#000000" },
                { tag: "violet takes white", tint: Qt.rgba(92 / 255, 55 / 255, 170 / 255, 1), ink: "#ffffff" },
                { tag: "dark look: sky blue takes black", tint: Qt.rgba(30 / 255, 141 / 255, 236 / 255, 1), ink: "#000000", dark: true },
                { tag: "dark look: dark slate takes white", tint: Qt.rgba(34 / 255, 44 / 255, 49 / 255, 1), ink: "#ffffff", dark: true },
            ]
        }
        // The name, the subtitle and the prompt on its lighter patch each take the ink that reads
        // on the card's colour, never white on yellow; the name ends above the subtitle.
        function test_cardTextsReadOnTheirColour(data) {
            LibraryFixture.setDark(data.dark === true)
            const card = createTemporaryObject(cardComponent, root, {
                name: "从剪贴板输入", signature: "从剪贴板读取 Prompt，自动创建角色",
                prompt: "（从其他地方复制一段 Prompt，再点击这个模板）", emoji: "📋", hasEmoji: true, tint: data.tint })
            waitForRendering(card)
            verify(Qt.colorEqual(findChild(card, "robotName").color, data.ink), String(findChild(card, "robotName").color))
            verify(Qt.colorEqual(findChild(card, "robotSignature").color, data.ink))
            // The patch is lighter than the card: dark ink on it unless the card is very dark.
            const prompt = findChild(card, "robotPrompt")
            verify(Qt.colorEqual(prompt.color, Theme.textOn(card.promptFill)))
            const name = findChild(card, "robotName")
            const signature = findChild(card, "robotSignature")
            verify(name.mapToItem(card, 0, name.height).y <= signature.mapToItem(card, 0, 0).y + 0.5)
        }

        function test_screenshots_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_screenshots(data) {
            LibraryFixture.setDark(data.dark)
            const page = openPage()
            grabImage(root).save(LibraryFixture.screenshotPath("characters"))
            page.visible = false
            const sheet = createTemporaryObject(sheetComponent, root)
            waitForRendering(sheet)
            waitForRowsAhead(sheet.browser)
            grabImage(root).save(LibraryFixture.screenshotPath("character-picker"))
            sheet.browser.searchField.text = "没有这种角色"
            waitForRendering(sheet)
            grabImage(root).save(LibraryFixture.screenshotPath("character-picker-no-match"))
        }
    }
}
