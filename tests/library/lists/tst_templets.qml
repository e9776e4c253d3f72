import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Quillora.LibraryTest
import Quillora.Library
import Quillora.Window

// The template grid: its empty state, columns from the width, the tile's texts, and the
// tile's menu: open, copy, delete after the confirmation.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: gridComponent
        TempletsPlazza {}
    }

    TestCase {
        name: "TempletsPlazza"
        when: windowShown

        property var screen

        function init() {
            failOnWarning(/.*/)
            Fixture.clearBots()
            Fixture.removeBotFiles()
            Fixture.setDark(false)
            ThreeStore.detailID = undefined
        }
        function cleanup() {
            ThreeStore.detailID = undefined
        }

        function show(props) {
            screen = createTemporaryObject(gridComponent, root, Object.assign({ page: Pages.mytemplet(), width: root.width, height: root.height }, props || {}))
            verify(screen)
            tryCompare(screen.bots, "loaded", true)
            waitForRendering(screen)
            return screen
        }
        function named(item, name, found, seen) {
            found = found || []
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            for (const list of [item.children, item.data, item.contentData, item.contentChildren]) {
                if (!list)
                    continue
                for (let i = 0; i < list.length; ++i)
                    named(list[i], name, found, seen)
            }
            return found
        }
        function one(item, name) {
            const found = named(item, name)
            verify(found.length > 0, name)
            return found[0]
        }
        function tile(i) {
            screen.grid.positionViewAtIndex(i, GridView.Contain)
            const cell = screen.grid.itemAtIndex(i)
            verify(cell, "tile " + i)
            return one(cell, "templateCard")
        }
        function openMenu(i) {
            mouseClick(one(tile(i), "menuButton"))
            const menu = one(screen, "tileMenu")
            tryCompare(menu, "opened", true)
            return menu
        }
        function pick(menu, name) {
            const item = one(menu, name)
            mouseClick(item)
            tryCompare(menu, "visible", false)
        }

        function test_emptyStateWithoutIndicator() {
            screen = createTemporaryObject(gridComponent, root, { page: Pages.mytemplet(), width: root.width, height: root.height })
            // Before and after the first list: the empty state, never a progress indicator.
            verify(one(screen, "emptyState").visible)
            compare(named(screen, "loadingIndicator").length, 0)
            tryCompare(screen.bots, "loaded", true)
            verify(one(screen, "emptyState").visible)
            compare(one(screen, "emptyText").text, "暂无模板")
            compare(named(screen, "searchField").length, 0)
            compare(named(screen, "newChatButton").length, 0)
        }

        function test_columnsFollowTheWidth_data() {
            return [
                { tag: "narrow", width: 150, columns: 1 },
                { tag: "two, just", width: 188, columns: 2 },
                { tag: "two", width: 220, columns: 2 },
                { tag: "wide", width: 980, columns: 10 },
            ]
        }
        function test_columnsFollowTheWidth(data) {
            for (let i = 0; i < 3; ++i)
                Fixture.storeTemplate({ title: "模板 " + i + (i === 2 ? "，一个很长很长很长很长很长很长很长很长的标题" : "") })
            show({ width: data.width + 20, height: 600 })
            compare(screen.grid.columns, data.columns)
            const width = screen.grid.cellWidth - screen.grid.spacing
            verify(width >= 90 || data.columns === 1, "tile width " + width)
            verify(width <= 200, "tile width " + width)
            for (let i = 0; i < 3; ++i)
                compare(tile(i).height, 110)
        }

        function test_tileShowsTypeTitleAndLastQuestion() {
            Fixture.storeTemplate({ title: "写作", apiType: "completions",
                                    pairs: [{ user: "旧的问题", gpt: "旧的回答" }, { user: "新的问题", gpt: "新的回答" }] })
            show()
            const card = tile(0)
            compare(one(card, "apiTypeLabel").text, "completions")
            compare(one(card, "titleLabel").text, "写作")
            compare(one(card, "questionLabel").text, "新的问题")
            verify(one(card, "questionLabel").visible)
            compare(Fixture.botFiles(), [])
        }

        function test_typeIsNeverBrokenInsideTheWord_data() {
            return [
                { tag: "window's column", width: 350 },
                { tag: "narrowest tiles", width: 188 },
            ]
        }
        function test_typeIsNeverBrokenInsideTheWord(data) {
            for (const type of ["completions", "moderations", "embeddings"])
                Fixture.storeTemplate({ title: type, apiType: type })
            show({ width: data.width + 20, height: 600 })
            for (let i = 0; i < 3; ++i) {
                const label = one(tile(i), "apiTypeLabel")
                compare(label.lineCount, 1, label.text)
            }
        }

        function test_tapOpensTheDetail() {
            const id = Fixture.storeTemplate({ title: "T" })
            show()
            mouseClick(tile(0), 20, 80)
            verify(ThreeStore.detailID)
            compare(ThreeStore.detailID.kind, Pages.BotDetail)
            compare(ThreeStore.detailID.botId, id)
            ThreeStore.detailID = undefined
            pick(openMenu(0), "editItem")
            compare(ThreeStore.detailID.botId, id)
        }

        function test_copyLandsFirstAndOpens() {
            Fixture.storeBot({ title: "对话" })
            Fixture.storeTemplate({ title: "older" })
            const t = Fixture.storeTemplate({ title: "T", pairs: [{ user: "q", gpt: "a" }] })
            show()
            pick(openMenu(0), "copyItem")
            tryCompare(screen.bots, "count", 3)
            compare(Fixture.titles("templet"), ["T", "T", "older"])
            compare(Fixture.titles("conversaion"), ["对话"])
            const copy = screen.bots.idAt(0)
            verify(copy !== t)
            compare(ThreeStore.detailID.kind, Pages.BotDetail)
            compare(ThreeStore.detailID.botId, copy)
        }

        // Store changes that come faster than the tiles' transitions still leave every tile
        // at its full size.
        function test_interruptedTransitionsEndAtFullSize_data() {
            return [
                { tag: "two inserts within the add", steps: ["add", "add"] },
                { tag: "insert, delete, insert", steps: ["add", "delete", "add"] },
            ]
        }
        function test_interruptedTransitionsEndAtFullSize(data) {
            Fixture.storeTemplate({ title: "first" })
            const second = Fixture.storeTemplate({ title: "second" })
            show()
            // Each change is let reach the grid (its transition then runs) before the next.
            let expected = 2
            for (const step of data.steps) {
                if (step === "add") {
                    Fixture.storeTemplate({ title: "new " + expected })
                    ++expected
                } else {
                    verify(Fixture.deleteBot(second))
                    --expected
                }
                tryCompare(screen.bots, "count", expected)
            }
            tryVerify(() => {
                for (let i = 0; i < expected; ++i) {
                    const cell = screen.grid.itemAtIndex(i)
                    if (!cell || cell.scale !== 1)
                        return false
                }
                return true
            }, 3000, "every tile at full size")
        }

        function test_onlyTheConfirmationDeletes() {
            const keep = Fixture.storeTemplate({ title: "keep" })
            const doomed = Fixture.storeTemplate({ title: "doomed" })
            show()
            ThreeStore.detailID = Pages.botDetail(doomed)
            pick(openMenu(0), "deleteItem")
            const dialog = screen.confirmation
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "此模板会从该设备中删除")
            compare(one(dialog.footer, "confirmDeleteButton").text, "删除模板")
            // Dismissed: nothing is deleted.
            mouseClick(one(dialog.footer, "cancelDeleteButton"))
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("templet"), ["doomed", "keep"])
            pick(openMenu(0), "deleteItem")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("templet"), ["doomed", "keep"])

            // Deleting another template leaves the open detail.
            pick(openMenu(1), "deleteItem")
            tryCompare(dialog, "opened", true)
            mouseClick(one(dialog.footer, "confirmDeleteButton"))
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("templet"), ["doomed"])
            compare(ThreeStore.detailID.botId, doomed)
            tryCompare(screen.bots, "count", 1)
            // Deleting the one shown clears the detail.
            pick(openMenu(0), "deleteItem")
            tryCompare(dialog, "opened", true)
            mouseClick(one(dialog.footer, "confirmDeleteButton"))
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("templet"), [])
            verify(ThreeStore.detailID === undefined || ThreeStore.detailID === null)
            tryVerify(() => one(screen, "emptyState").visible)
            verify(keep.length > 0)
        }
    }
}
