import QtQuick
import QtTest
import Quillora.Ui
import Quillora.Markdown
import Quillora.MarkdownTest

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: viewComponent
        ThemedMarkdownView {
            width: root.width
        }
    }

    Component {
        id: scrolledComponent
        Flickable {
            readonly property alias view: scrolledView
            width: root.width
            height: 300
            contentHeight: scrolledView.height
            clip: true
            ThemedMarkdownView {
                id: scrolledView
                width: parent.width
            }
        }
    }

    // An answer at the end of a list, to which an exchange is added below, as in a
    // conversation.
    Component {
        id: answerThenMoreComponent
        Flickable {
            readonly property alias view: lastAnswer
            readonly property alias below: more
            width: root.width
            height: 300
            contentHeight: lastColumn.height
            clip: true
            Column {
                id: lastColumn
                width: parent.width
                ThemedMarkdownView {
                    id: lastAnswer
                    width: parent.width
                }
                Item {
                    id: more
                    width: 1
                    height: 0
                }
            }
        }
    }

    // An answer in a list with more below it, as in a conversation.
    Component {
        id: answerAboveComponent
        Flickable {
            readonly property alias view: answerView
            width: root.width
            height: 300
            contentHeight: answerColumn.height
            clip: true
            Column {
                id: answerColumn
                width: parent.width
                ThemedMarkdownView {
                    id: answerView
                    width: parent.width
                }
                Item {
                    width: 1
                    height: 5000
                }
            }
        }
    }

    TestCase {
        name: "ThemedMarkdownView"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            MarkdownTestHelper.setDark(false)
        }

        function kinds(view) {
            const out = []
            for (let i = 0; i < view.blockCount; ++i)
                out.push(view.blockItem(i).type)
            return out
        }

        function blockKinds(view) {
            let out = []
            for (let i = 0; i < view.blockCount; ++i)
                out = out.concat(view.blockItem(i).blockTypes)
            return out
        }

        // Rows: neighbouring text blocks share one; the other kinds have their own.
        function test_blockKinds_data() {
            return [
                { tag: "paragraph", text: "一段话", kinds: ["text"], blocks: ["paragraph"] },
                { tag: "heading and code", text: "## 标题\n\n```python\nx = 1\n```", kinds: ["text", "code"], blocks: ["heading", "code"] },
                { tag: "quote, list, break", text: "> 引用\n\n- a\n- b\n\n---", kinds: ["quote", "text", "break"], blocks: ["quote", "list", "break"] },
                { tag: "heading, paragraph, list", text: "# 标题\n\n段落\n\n1. a\n\n结尾", kinds: ["text", "text"], blocks: ["heading", "paragraph", "list", "paragraph"] },
                { tag: "table", text: "| a | b |\n|---|---|\n| 1 | 2 |", kinds: ["table"], blocks: ["table"] },
                { tag: "raw html only", text: "<div>x</div>", kinds: [], blocks: [] },
            ]
        }
        function test_blockKinds(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.text })
            compare(kinds(view), data.kinds)
            compare(blockKinds(view), data.blocks)
            verify(view.height >= 0)
        }

        // A content handed over and then replaced is let go with the replacement, not when
        // the script heap is next collected: a streamed answer hands over one per update.
        function test_replacedContentIsLetGo() {
            const view = createTemporaryObject(viewComponent, root)
            let answer = ""
            for (let i = 0; i < 200; ++i)
                answer += "段落 " + i + "\n\n"
            MarkdownTestHelper.showTrackedContent(view, answer)
            verify(MarkdownTestHelper.contentTracked())
            verify(view.blockCount > 10)
            MarkdownTestHelper.showOtherContent(view, "另一个回答")
            compare(view.blockCount, 1)
            verify(!MarkdownTestHelper.contentTracked())
        }

        // Chunks of a streamed answer: the blocks before the growing one keep their items.
        function test_growingTextKeepsEarlierBlocks() {
            const view = createTemporaryObject(viewComponent, root)
            const answer = "# 标题\n\n第一段 *强调*。\n\n```python\nprint(1)\nprint(2)\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n最后一段越来越长"
            let kept = []
            for (let n = 3; n <= answer.length; n += 3) {
                view.text = answer.slice(0, n)
                const count = view.blockCount
                for (let i = 0; i < kept.length && i < count - 1; ++i) {
                    verify(view.blockItem(i) === kept[i].row, "block " + i + " was made again at " + n)
                    verify(view.blockItem(i).item === kept[i].item, "block " + i + " changed its item at " + n)
                }
                kept = []
                for (let i = 0; i < count; ++i)
                    kept.push({ row: view.blockItem(i), item: view.blockItem(i).item })
            }
            view.text = answer
            compare(kinds(view), ["text", "code", "table", "text"])
            compare(blockKinds(view), ["heading", "paragraph", "code", "table", "paragraph"])
        }

        // A word without end wraps anywhere, inside the view's width; words as people write
        // them wrap at their boundaries.
        function test_endlessWordWrapsAnywhere_data() {
            return [
                { tag: "sentence", text: "一段话 with words", mode: TextEdit.Wrap },
                { tag: "endless word", text: "w".repeat(15000), mode: TextEdit.WrapAnywhere },
            ]
        }
        function test_endlessWordWrapsAnywhere(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.text })
            const text = view.blockItem(0).item
            compare(text.wrapMode, data.mode)
            verify(text.contentWidth <= view.width)
        }

        // A drag from a paragraph into the code below selects across both; the copy key
        // copies them in order.
        function test_selectionRunsAcrossBlocks() {
            const view = createTemporaryObject(viewComponent, root,
                { text: "开头的段落\n\n```python\nprint(1)\nprint(2)\n```\n\n结尾", selectable: true })
            waitForRendering(view)
            const paragraph = view.blockItem(0).item
            tryVerify(() => findChild(view.blockItem(1).item, "codeChunk") !== null)
            const chunk = findChild(view.blockItem(1).item, "codeChunk")
            const start = paragraph.mapToItem(view, 2, paragraph.height / 2)
            const end = chunk.mapToItem(view, chunk.width - 1, chunk.height - 2)
            mousePress(view, start.x, start.y)
            mouseMove(view, (start.x + end.x) / 2, (start.y + end.y) / 2)
            mouseMove(view, end.x, end.y)
            mouseRelease(view, end.x, end.y)
            verify(paragraph.selectedText.length > 0)
            compare(chunk.selectedText, "print(1)\nprint(2)")
            compare(view.blockItem(2).item.selectedText, "")
            compare(view.selectedText, paragraph.selectedText + "\nprint(1)\nprint(2)")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), view.selectedText)
        }

        // A drag across a table copies its cells as a spreadsheet takes them: a tab between
        // the cells of a row, a line break between rows, none of the text's frame marks.
        function test_selectionAcrossATableCopiesItsCells() {
            const view = createTemporaryObject(viewComponent, root, { selectable: true,
                text: "开头的段落\n\n| 名称 | 数量 |\n|---|---|\n| 苹果 | 3 |\n| 梨 |  |\n\n结尾的段落" })
            waitForRendering(view)
            compare(view.blockItem(1).type, "table")
            const first = view.blockItem(0).item
            const last = view.blockItem(2).item
            const start = first.mapToItem(view, 2, first.height / 2)
            const end = last.mapToItem(view, last.width - 1, last.height / 2)
            mousePress(view, start.x, start.y)
            mouseMove(view, (start.x + end.x) / 2, (start.y + end.y) / 2)
            mouseMove(view, end.x, end.y)
            mouseRelease(view, end.x, end.y)
            compare(view.selectedText, "开头的段落\n名称\t数量\n苹果\t3\n梨\t\n结尾的段落")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), view.selectedText)
        }

        // A drag from cell to cell keeps the cells apart too: a text edit runs them together
        // when no frame mark lies in the selection.
        function test_selectionWithinATableCopiesItsCells_data() {
            return [
                { tag: "from a row's first cell", from: "苹果", to: "桃", expected: "苹果\t3\n梨\t5" },
                { tag: "from a row's last cell", from: "3", to: "7", expected: "3\n梨\t5\n桃" },
            ]
        }
        function test_selectionWithinATableCopiesItsCells(data) {
            const view = createTemporaryObject(viewComponent, root, { selectable: true,
                text: "| 名称 | 数量 |\n|---|---|\n| 苹果 | 3 |\n| 梨 | 5 |\n| 桃 | 7 |\n\n结尾的段落" })
            waitForRendering(view)
            compare(view.blockItem(0).type, "table")
            const cells = view.blockItem(0).item.cells
            // Where a text lies in the cells' document.
            function at(text) {
                for (let i = 0; i < cells.length; ++i) {
                    if (cells.getText(i, i + text.length) === text)
                        return i
                }
                fail("no " + text + " in the table")
            }
            const from = cells.positionToRectangle(at(data.from))
            const start = cells.mapToItem(view, from.x + 1, from.y + from.height / 2)
            // A drag into a cell selects up to that cell, as the highlight shows.
            const to = cells.positionToRectangle(at(data.to))
            const end = cells.mapToItem(view, to.x + 1, to.y + to.height / 2)
            mousePress(view, start.x, start.y)
            mouseMove(view, (start.x + end.x) / 2, (start.y + end.y) / 2)
            mouseMove(view, end.x, end.y)
            mouseRelease(view, end.x, end.y)
            compare(view.selectedText, data.expected)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), data.expected)
        }

        // One selection at a time, as in any text: selecting in another answer, or moving the
        // keys elsewhere, lets go of the first.
        function test_selectionLetsGoWhenTheKeysMove() {
            const first = createTemporaryObject(viewComponent, root, { text: "第一个回答，足够长以便拖动选择。", selectable: true })
            const second = createTemporaryObject(viewComponent, root, { text: "第二个回答，足够长以便拖动选择。", selectable: true, y: 120 })
            waitForRendering(second)
            const a = first.blockItem(0).item
            const b = second.blockItem(0).item
            mouseDrag(a, 2, a.height / 2, 120, 0)
            verify(first.selectedText.length > 0)
            mouseDrag(b, 2, b.height / 2, 120, 0)
            verify(second.selectedText.length > 0)
            compare(first.selectedText, "")
            compare(a.selectedText, "")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), second.selectedText)

            const selected = second.selectedText
            const area = findChild(second, "selection")
            area.focus = false
            compare(second.selectedText, "")
            compare(b.selectedText, "")
            verify(selected.length > 0)
        }

        // Off by default; when on, a drag selects within the row it starts in.
        function test_selection_data() {
            return [{ tag: "off", selectable: false }, { tag: "on", selectable: true }]
        }
        function test_selection(data) {
            const view = createTemporaryObject(viewComponent, root,
                                               { text: "第一段文字，足够长以便拖动选择。\n\n---\n\n第二段", selectable: data.selectable })
            const text = view.blockItem(0).item
            waitForRendering(view)
            mouseDrag(text, 2, text.height / 2, 120, 0)
            compare(text.selectedText.length > 0, data.selectable)
            compare(view.blockItem(2).item.selectedText, "")
        }

        function test_copyButtonCopiesTheCode() {
            const view = createTemporaryObject(viewComponent, root, { text: "```sh\necho 1\n```" })
            const copy = findChild(view, "copy")
            verify(copy)
            compare(copy.text, "复制")
            compare(findChild(view, "language").text, "sh")
            mouseClick(copy)
            compare(PasteBoard.read(), "echo 1\n")
        }

        // The language and copy button below the code, and the copy button below lines shown
        // as written, read against the block's fill, on the rows that show answers and
        // questions, in either look.
        function test_codeFooterIsLegible_data() {
            // A translucent row lies on the window's background.
            const rows = [
                { tag: "answer, light", dark: false, row: Qt.rgba(0.5, 0.5, 0.5, 0.1) },
                { tag: "answer, dark", dark: true, row: Qt.rgba(52 / 255, 53 / 255, 65 / 255, 1) },
                { tag: "question, light", dark: false, row: "white" },
                { tag: "question, dark", dark: true, row: Qt.rgba(52 / 255, 53 / 255, 65 / 255, 0.5) },
            ]
            const blocks = [
                { tag: "code", text: "```python\nx = 1\n```", names: ["language", "copy"] },
                { tag: "plain lines", text: ">".repeat(40) + " 深处", names: ["copy"] },
            ]
            const table = []
            for (const block of blocks) {
                for (const row of rows)
                    table.push({ tag: block.tag + ", " + row.tag, dark: row.dark, row: row.row, text: block.text, names: block.names })
            }
            return table
        }
        function test_codeFooterIsLegible(data) {
            MarkdownTestHelper.setDark(data.dark)
            const view = createTemporaryObject(viewComponent, root, { text: data.text })
            const block = view.blockItem(view.blockCount - 1).item
            const ground = Qt.tint(Qt.tint(Theme.appBkgColor, data.row), block.color)
            for (const name of data.names) {
                const ratio = MarkdownTestHelper.contrast(findChild(view, name).color, ground)
                verify(ratio >= 4.5, name + ": " + ratio.toFixed(2))
            }
            MarkdownTestHelper.setDark(false)
        }

        // Code wider than the view scrolls sideways; narrow code has nothing to scroll.
        function test_wideCodeScrolls_data() {
            return [
                { tag: "narrow", code: "x = 1", scrolls: false },
                { tag: "wide", code: "x = " + "1 + ".repeat(300) + "1", scrolls: true },
            ]
        }
        function test_wideCodeScrolls(data) {
            const view = createTemporaryObject(viewComponent, root, { text: "```python\n" + data.code + "\n```" })
            const scroller = findChild(view, "codeScroller")
            const code = findChild(view, "code")
            compare(scroller !== null, data.scrolls)
            if (data.scrolls) {
                verify(scroller.contentWidth > scroller.width)
                compare(code.parent, scroller.contentItem)
            } else {
                verify(code.width < view.width)
            }
        }

        // A table's lines follow its cells as they grow; the table keeps its item.
        function test_tableLinesFollowGrowingCells() {
            const view = createTemporaryObject(viewComponent, root, { text: "| a | b |\n|---|---|\n| 1 | 2 |" })
            const table = view.blockItem(0).item
            const column = table.columnEdges[1]
            const height = table.implicitHeight
            view.text = "| a | b |\n|---|---|\n| 1111111111 | 2 |"
            verify(table.columnEdges[1] > column)
            compare(table.implicitHeight, height)
            view.text = "| a | b |\n|---|---|\n| 1111111111 | 2 |\n| 3 | 4 |"
            compare(table.rowEdges.length, 4)
            verify(table.implicitHeight > height)
            verify(view.blockItem(0).item === table)
        }

        // A streaming block can turn into another kind: its row stays and draws the new kind.
        function test_blockChangesKind_data() {
            const code = "```\nc\n```\n\n"
            return [
                { tag: "paragraph to heading", before: code + "y", after: code + "y\n===", kinds: ["code", "text"], blocks: ["code", "heading"] },
                { tag: "paragraph to table", before: code + "| a | b |", after: code + "| a | b |\n|---|---|\n| 1 | 2 |", kinds: ["code", "table"], blocks: ["code", "table"] },
                { tag: "list to task list", before: code + "- a", after: code + "- [x] a", kinds: ["code", "list"], blocks: ["code", "list"] },
                { tag: "paragraph to code", before: code + "``", after: code + "```sh\nls", kinds: ["code", "code"], blocks: ["code", "code"] },
            ]
        }
        function test_blockChangesKind(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.before })
            const first = view.blockItem(0)
            const second = view.blockItem(1)
            view.text = data.after
            compare(kinds(view), data.kinds)
            compare(blockKinds(view), data.blocks)
            verify(view.blockItem(0) === first)
            verify(view.blockItem(1) === second)
            verify(second.item !== null)
        }

        // Light and dark colour the same tokens: no new items, no tokenising again.
        function test_darkRecoloursCode() {
            const view = createTemporaryObject(viewComponent, root, { text: "```python\nwhile x:\n    pass\n```" })
            const row = view.blockItem(0)
            const code = row.item
            tryVerify(() => code.highlighter.highlighted)
            const tokenised = code.highlighter.highlightedLines
            verify(code.highlighter.html.indexOf("#b40062") >= 0, code.highlighter.html)
            MarkdownTestHelper.setDark(true)
            verify(code.highlighter.html.indexOf("#f2248b") >= 0, code.highlighter.html)
            verify(view.blockItem(0) === row)
            verify(row.item === code)
            compare(code.highlighter.highlightedLines, tokenised)
            MarkdownTestHelper.setDark(false)
        }

        // Rows are made once they come near what the scrolling view shows, and go again far
        // from it; a row's code is highlighted and gets its language and copy button once made.
        function test_rowsMadeNearSight() {
            let answer = ""
            for (let i = 0; i < 40; ++i)
                answer += "```python\nwhile x:\n\tpass  # " + i + "\n```\n\n"
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.text = answer
            waitForRendering(flick)
            const last = flick.view.blockCount - 1
            compare(last, 39)
            tryVerify(() => flick.view.blockItem(0) && flick.view.blockItem(0).shown)
            compare(flick.view.blockItem(last), null)
            verify(flick.view.model.rowCount() === 40)
            tryVerify(() => {
                flick.contentY = flick.contentHeight - flick.height
                return flick.view.blockItem(last) !== null
            })
            const row = flick.view.blockItem(last)
            verify(row.shown)
            tryVerify(() => row.item.highlighter.highlighted)
            tryVerify(() => findChild(row.item, "codeChunk") !== null)
            const chunk = findChild(row.item, "codeChunk")
            compare(chunk.text, "while x:\n    pass  # 39")
            compare(chunk.height, findChild(row.item, "code").height)
            verify(row.item.highlighter.html.indexOf("#b40062") >= 0, row.item.highlighter.html)
            compare(findChild(row.item, "copy").text, "复制")
            compare(findChild(row.item, "language").text, "python")
            compare(flick.view.blockItem(0), null)
            // Back at the top, the first rows are made again and the last go.
            flick.contentY = 0
            tryVerify(() => flick.view.blockItem(0) !== null && flick.view.blockItem(last) === null)
        }

        // An answer scrolled far out of sight lets go of the rows it showed last, and makes
        // them again as it comes back; one just out of sight keeps them.
        function test_rowsGoWhenTheAnswerIsFarOutOfSight_data() {
            return [
                { tag: "far below the answer", past: 2000, kept: false },
                { tag: "just below the answer", past: 10, kept: true },
            ]
        }
        function test_rowsGoWhenTheAnswerIsFarOutOfSight(data) {
            let answer = ""
            for (let i = 0; i < 60; ++i)
                answer += "段落 " + i + "\n\n```\ncode " + i + "\n```\n\n"
            const flick = createTemporaryObject(answerAboveComponent, root)
            flick.view.text = answer
            tryVerify(() => flick.view.blockCount === 120)
            const last = flick.view.blockCount - 1
            tryVerify(() => {
                flick.contentY = flick.view.height - flick.height
                return flick.view.blockItem(last) !== null
            })
            compare(flick.view.blockItem(0), null)
            const shownLast = flick.view.blockItem(last)
            flick.contentY = flick.view.height + data.past
            waitForRendering(flick)
            if (data.kept) {
                verify(flick.view.blockItem(last) === shownLast)
                return
            }
            tryVerify(() => flick.view.blockItem(last) === null)
            for (let i = 0; i <= last; ++i)
                compare(flick.view.blockItem(i), null, "row " + i)
            flick.contentY = flick.view.height - flick.height
            tryVerify(() => flick.view.blockItem(last) !== null)
            compare(flick.view.blockItem(last).item.code.trim(), "code 59")
        }

        // Of the rows made near sight only those within it are drawn, wherever the view is
        // scrolled to; a selection across rows keeps its rows out of sight and copies whole.
        function test_onlyRowsInSightAreDrawn_data() {
            return [
                { tag: "at the top", at: 0 },
                { tag: "in the middle", at: 0.5 },
                { tag: "at the end", at: 1 },
            ]
        }
        function test_onlyRowsInSightAreDrawn(data) {
            let answer = ""
            for (let i = 0; i < 80; ++i)
                answer += "段落 " + i + "，一句话说完。\n\n---\n\n"
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.selectable = true
            flick.view.text = answer + "结尾"
            tryVerify(() => flick.view.blockCount === 161)
            const column = findChild(flick.view, "selection").rows
            const drawnAsSeen = () => {
                let hidden = 0
                for (let i = 0; i < flick.view.blockCount; ++i) {
                    const row = flick.view.blockItem(i)
                    if (!row)
                        continue
                    const top = row.mapToItem(flick, 0, 0).y
                    const seen = top + row.height > 0 && top < flick.height
                    if ((row.opacity > 0) !== seen)
                        return false
                    if (!seen)
                        ++hidden
                }
                return hidden > 0
            }
            tryVerify(() => {
                flick.contentY = data.at * (flick.contentHeight - flick.height)
                return drawnAsSeen()
            })
            verify(column.madeCount() < flick.view.blockCount)
            // A drag over the first rows in sight, then a scroll that takes them out of it.
            let first = -1
            for (let i = 0; i < flick.view.blockCount && first < 0; ++i) {
                const row = flick.view.blockItem(i)
                if (row && row.opacity > 0 && row.item && row.type === "text"
                        && row.mapToItem(flick, 0, 0).y >= 0)
                    first = i
            }
            verify(first >= 0)
            const from = flick.view.blockItem(first).item
            const to = flick.view.blockItem(first + 2).item
            const start = from.mapToItem(flick.view, 1, from.height / 2)
            const end = to.mapToItem(flick.view, to.width - 1, to.height / 2)
            mouseDrag(flick.view, start.x, start.y, end.x - start.x, end.y - start.y)
            const selected = flick.view.selectedText
            verify(selected.indexOf("段落 " + (first / 2)) >= 0, selected)
            verify(selected.indexOf("段落 " + (first / 2 + 1)) >= 0, selected)
            const back = flick.contentY
            tryVerify(() => {
                flick.contentY = data.at > 0.5 ? back - flick.height - 10 : back + flick.height + 10
                return drawnAsSeen() && flick.view.blockItem(first) !== null
                    && flick.view.blockItem(first).opacity === 0
            })
            compare(flick.view.selectedText, selected)
            flick.contentY = back
            tryVerify(drawnAsSeen)
            compare(flick.view.selectedText, selected)
        }

        // A long block makes the items of its lines only near what the window shows; a line
        // without end is cut, so no item lays it out whole, and it is not tokenised.
        function test_longCodeMakesOnlyChunksInSight() {
            let lines = []
            for (let i = 0; i < 2000; ++i)
                lines.push("print(" + i + ")")
            const endless = "x".repeat(50000)
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.text = "```python\n" + endless + "\n" + lines.join("\n") + "\n```"
            // A text this long is parsed on a worker: its row comes once that is done.
            tryVerify(() => flick.view.blockItem(0) !== null && flick.view.blockItem(0).item !== null)
            const block = flick.view.blockItem(0).item
            tryVerify(() => block.highlighter.highlighted)
            const column = findChild(block, "code")
            const chunks = Array.from(column.children).filter(child => child.chunkLines !== undefined)
            let made = 0
            let longest = 0
            for (const chunk of chunks) {
                const edit = findChild(chunk, "codeChunk")
                if (!edit)
                    continue
                ++made
                for (const line of edit.text.split("\n"))
                    longest = Math.max(longest, line.length)
            }
            verify(made > 0 && made < chunks.length / 4, made + " of " + chunks.length)
            // Too long to highlight, the line shows plain in lines about as wide as the window.
            verify(longest <= 100, longest)
            compare(block.highlighter.lineCount, 500 + 2000)
            verify(block.implicitHeight >= block.lineStep * 2500)
            // Scrolled to the end, the first chunks go and the last are made.
            flick.contentY = flick.contentHeight - flick.height
            tryVerify(() => findChild(chunks[chunks.length - 1], "codeChunk") !== null)
            tryVerify(() => findChild(chunks[0], "codeChunk") === null)
        }

        // A drag over code selects it, in a scrolling conversation too, and the conversation
        // stays where it was.
        function test_codeIsSelectable() {
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.selectable = true
            flick.view.text = "段落\n\n```python\nprint('selected text here')\nx = 1\n```\n\n" + "段落\n\n".repeat(30)
            waitForRendering(flick)
            const block = flick.view.blockItem(1).item
            tryVerify(() => findChild(block, "codeChunk") !== null)
            const chunk = findChild(block, "codeChunk")
            mouseDrag(chunk, 2, block.lineStep / 2, 150, block.lineStep)
            verify(chunk.selectedText.length > 0)
            verify(chunk.selectedText.indexOf("print") === 0, chunk.selectedText)
            compare(flick.contentY, 0)
        }

        // Lines shown as written are selected with the text around them and copied as they
        // stand; the copy button copies all of them.
        function test_plainLinesAreSelectableAndCopied() {
            const deep = ">".repeat(40) + " 深处"
            const view = createTemporaryObject(viewComponent, root,
                { text: "开头\n\n" + deep + "\n\n结尾的段落", selectable: true })
            waitForRendering(view)
            compare(view.blockItem(1).type, "plain")
            const block = view.blockItem(1).item
            tryVerify(() => findChild(block, "plainChunk") !== null)
            const chunk = findChild(block, "plainChunk")
            compare(chunk.text, deep)
            const end = view.blockItem(2).item
            const start = chunk.mapToItem(view, 1, block.lineStep / 2)
            const stop = end.mapToItem(view, end.contentWidth + 4, end.height / 2)
            mousePress(view, start.x, start.y)
            mouseMove(view, (start.x + stop.x) / 2, (start.y + stop.y) / 2)
            mouseMove(view, stop.x, stop.y)
            mouseRelease(view, stop.x, stop.y)
            compare(chunk.selectedText, deep)
            compare(view.selectedText, deep + "\n结尾的段落")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), deep + "\n结尾的段落")
            // A drag within the line selects from where it starts to where it ends.
            mouseDrag(view, start.x, start.y, chunk.width / 2, 0)
            verify(chunk.selectedText.length > 10 && chunk.selectedText.length < deep.length,
                   chunk.selectedText)
            verify(deep.startsWith(chunk.selectedText), chunk.selectedText)
            mouseClick(findChild(block, "copy"))
            compare(PasteBoard.read(), deep + "\n")
        }

        // A drag across a long line that the view cuts into shown lines, over a chunk's end,
        // copies the stretch of the answer it covers: real line breaks stay, the cuts add
        // none, tabs are copied as written.
        function test_selectionAcrossCutLinesCopiesTheTrueText_data() {
            const longLine = prefix => {
                const words = []
                for (let i = 0; words.join("").length < 5000; ++i)
                    words.push(prefix + i + (i % 7 === 0 ? "\t" : " "))
                return words.join("")
            }
            const code = [longLine("a"), "short line", longLine("b")]
            const quoted = code.map(line => ">".repeat(40) + " " + line)
            return [
                { tag: "plain, cuts only", text: quoted.join("\n"), source: quoted.join("\n"), kind: "plain", chunk: "plainChunk", endLine: 1, breaks: 0 },
                { tag: "plain, across real breaks", text: quoted.join("\n"), source: quoted.join("\n"), kind: "plain", chunk: "plainChunk", endLine: -1, breaks: 2 },
                { tag: "code, cuts only", text: "```\n" + code.join("\n") + "\n```", source: code.join("\n"), kind: "code", chunk: "codeChunk", endLine: 1, breaks: 0 },
                { tag: "code, across real breaks", text: "```\n" + code.join("\n") + "\n```", source: code.join("\n"), kind: "code", chunk: "codeChunk", endLine: -1, breaks: 2 },
            ]
        }
        function test_selectionAcrossCutLinesCopiesTheTrueText(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.text, selectable: true })
            waitForRendering(view)
            compare(view.blockItem(0).type, data.kind)
            const block = view.blockItem(0).item
            const column = findChild(block, data.kind)
            const loaders = Array.from(column.children).filter(child => child.chunkLines !== undefined)
            verify(loaders.length >= 2, loaders.length)
            tryVerify(() => findChild(loaders[0], data.chunk) !== null && findChild(loaders[1], data.chunk) !== null)
            const first = findChild(loaders[0], data.chunk)
            const second = findChild(loaders[1], data.chunk)
            // From the middle of the first chunk's last but one shown line to the middle of a
            // shown line of the next chunk: its second, or the one after the short line.
            const shownLines = second.text.split(/\n|\u2029/)
            const endLine = data.endLine >= 0 ? data.endLine : shownLines.findIndex(line => line.endsWith("short line")) + 1
            verify(endLine >= 1 && endLine < shownLines.length, endLine)
            const start = first.mapToItem(view, first.width * 0.3, (loaders[0].chunkLines - 1.5) * block.lineStep)
            const stop = second.mapToItem(view, second.width * 0.6, (endLine + 0.5) * block.lineStep)
            mousePress(view, start.x, start.y)
            mouseMove(view, (start.x + stop.x) / 2, (start.y + stop.y) / 2)
            mouseMove(view, stop.x, stop.y)
            mouseRelease(view, stop.x, stop.y)
            const copied = view.selectedText
            verify(copied.length > 150, copied.length)
            compare(copied.split("\n").length - 1, data.breaks)
            verify(copied.indexOf("\t") >= 0, copied)
            verify(data.source.indexOf(copied) >= 0, copied)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), copied)
        }

        // A selection in a long block is copied whole after the list scrolled far from it,
        // though the block has let go of the chunks it selected in.
        function test_selectionScrolledFarAwayIsCopiedWhole_data() {
            const code = []
            for (let i = 0; i < 1500; ++i)
                code.push("line(" + i + ")")
            return [
                { tag: "code", text: "```\n" + code.join("\n") + "\n```", chunk: "codeChunk", lines: code },
                { tag: "plain", text: code.map(line => ">".repeat(40) + " " + line).join("\n"), chunk: "plainChunk", lines: code.map(line => ">".repeat(40) + " " + line) },
            ]
        }
        function test_selectionScrolledFarAwayIsCopiedWhole(data) {
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.selectable = true
            flick.view.text = data.text
            tryVerify(() => flick.view.blockItem(0) !== null && flick.view.blockItem(0).item !== null)
            const block = flick.view.blockItem(0).item
            tryVerify(() => findChild(block, data.chunk) !== null)
            const first = findChild(block, data.chunk)
            const start = first.mapToItem(flick.view, 2, 0.5 * block.lineStep)
            const stop = first.mapToItem(flick.view, first.width - 2, 10.5 * block.lineStep)
            mousePress(flick.view, start.x, start.y)
            mouseMove(flick.view, start.x, (start.y + stop.y) / 2)
            mouseMove(flick.view, stop.x, stop.y)
            mouseRelease(flick.view, stop.x, stop.y)
            const copied = flick.view.selectedText
            verify(copied.startsWith(data.lines[0].slice(0, 4)), copied)
            verify(copied.indexOf(data.lines[10]) >= 0, copied)
            flick.contentY = flick.contentHeight - flick.height
            tryVerify(() => first === null || findChild(block, data.chunk) !== first, 5000, "the first chunk let go")
            compare(flick.view.selectedText, copied)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(PasteBoard.read(), copied)
        }

        // Of a long block shown as written, only the lines in sight (and a few either way)
        // are laid out, where they stand; scrolled, the lines in sight take their place.
        function test_plainLinesLayOutOnlyWhatIsInSight() {
            const flick = createTemporaryObject(scrolledComponent, root)
            const lines = []
            for (let i = 0; i < 300; ++i)
                lines.push(">".repeat(40) + " 行" + i)
            flick.view.text = lines.join("\n")
            compare(flick.view.blockItem(0).type, "plain")
            const block = flick.view.blockItem(0).item
            tryVerify(() => findChild(block, "plainChunk") !== null)
            const chunk = findChild(block, "plainChunk")
            const label = chunk.textItem
            const inSight = Math.ceil(flick.height / block.lineStep)
            tryVerify(() => label.lineCount > inSight)
            verify(label.lineCount <= inSight + 16, label.lineCount)
            compare(label.text.split("\n")[0], lines[0])
            compare(chunk.text.split("\n").length, 40)
            flick.contentY = 20 * block.lineStep
            tryVerify(() => chunk.firstShownLine() > 0)
            const first = chunk.firstShownLine()
            verify(first <= 20, first)
            compare(label.text.split("\n")[0], lines[first])
            compare(label.y, first * block.lineStep)
            verify(label.lineCount <= inSight + 16, label.lineCount)
        }

        // A long block at the end of a conversation shows every line in sight after an
        // exchange is added below it and the list moves to the end, and after a small scroll:
        // each chunk in sight is made, lays out its lines in sight, and they are drawn.
        function test_longBlockShowsEveryLineInSightAsTheListMoves_data() {
            const quoted = []
            for (let i = 0; i < 200; ++i)
                quoted.push(">".repeat(40) + " 行" + i)
            const code = []
            for (let i = 0; i < 200; ++i)
                code.push("print(" + i + ")")
            return [
                { tag: "quotes past the reading depth", text: quoted.join("\n"), kind: "plain", chunk: "plainChunk" },
                { tag: "paragraph past its length", text: "abc ".repeat(12000).trim(), kind: "plain", chunk: "plainChunk" },
                { tag: "code block", text: "```python\n" + code.join("\n") + "\n```", kind: "code", chunk: "codeChunk" },
            ]
        }
        function test_longBlockShowsEveryLineInSightAsTheListMoves(data) {
            const flick = createTemporaryObject(answerThenMoreComponent, root)
            flick.view.text = data.text
            tryVerify(() => flick.view.blockItem(0) !== null && flick.view.blockItem(0).item !== null)
            compare(flick.view.blockItem(0).type, data.kind)
            const row = flick.view.blockItem(0)
            const block = row.item
            const column = findChild(block, data.kind === "code" ? "code" : "plain")
            const chunks = Array.from(column.children).filter(child => child.chunkLines !== undefined)
            verify(chunks.length > 3, chunks.length)
            // The lines of the column in sight, each made, laid out and drawn.
            const linesInSight = () => {
                const top = Math.max(0, column.mapFromItem(flick, 0, 0).y)
                const bottom = Math.min(column.height, column.mapFromItem(flick, 0, flick.height).y)
                return { first: Math.floor(top / block.lineStep), end: Math.ceil(bottom / block.lineStep) }
            }
            const laidOut = () => {
                const seen = linesInSight()
                if (seen.end <= seen.first || row.opacity !== 1)
                    return false
                let line = 0
                for (const chunk of chunks) {
                    const from = line
                    line += chunk.chunkLines
                    if (line <= seen.first || from >= seen.end)
                        continue
                    const item = findChild(chunk, data.chunk)
                    if (!item || !item.visible)
                        return false
                    if (data.kind === "plain"
                            && (from + item.firstShownLine() > Math.max(seen.first, from)
                                || from + item.shownLineEnd() < Math.min(seen.end, line)))
                        return false
                }
                return true
            }
            // Grabbing draws the scene as it stands.
            const drawn = () => {
                const shot = grabImage(flick)
                const ground = shot.pixel(Math.round(block.mapToItem(flick, 4, 0).x),
                                          Math.round(Math.max(1, block.mapToItem(flick, 0, 0).y + 1)))
                const seen = linesInSight()
                const right = Math.min(flick.width, column.mapToItem(flick, column.width, 0).x)
                const blank = []
                // Each line whose glyphs' middle is in sight holds some ink across it.
                for (let i = seen.first; i < seen.end; ++i) {
                    const ys = [0.35, 0.5, 0.65].map(dy => Math.round(column.mapToItem(flick, 0, (i + dy) * block.lineStep).y))
                    if (ys[0] < 0 || ys[2] >= flick.height)
                        continue
                    let ink = false
                    for (const y of ys) {
                        for (let x = Math.round(column.mapToItem(flick, 0, 0).x); x < right && !ink; ++x)
                            ink = Math.abs(shot.pixel(x, y).r - ground.r) > 0.25
                    }
                    if (!ink)
                        blank.push(i)
                }
                return blank
            }
            const toEnd = () => flick.contentY = flick.contentHeight - flick.height
            tryVerify(() => { toEnd(); return laidOut() })
            compare(drawn(), [])
            // An exchange comes in below; the list moves to it, the block's end still in sight.
            flick.below.height = 200
            tryVerify(() => { toEnd(); return laidOut() }, 2000, "after an exchange below")
            compare(drawn(), [], "after an exchange below")
            // A small step up.
            flick.contentY -= 10
            tryVerify(laidOut, 2000, "after a small scroll")
            compare(drawn(), [], "after a small scroll")
        }

        // The block's frame is a faint rounded outline shadowed inwards, not a border, in
        // blocks of any height.
        function test_codeFrameIsAnInnerShadow_data() {
            return [{ tag: "short", lines: 3 }, { tag: "tall", lines: 400 }]
        }
        function test_codeFrameIsAnInnerShadow(data) {
            const flick = createTemporaryObject(scrolledComponent, root)
            flick.view.text = "```sh\n" + "ls\n".repeat(data.lines) + "```"
            const block = flick.view.blockItem(0).item
            compare(block.border.width, 0)
            compare(block.radius, 10)
            const frame = findChild(block, "codeFrame")
            verify(Qt.colorEqual(frame.color, MarkdownTheme.text))
            compare(frame.height, block.height)
            const pixels = (points) => {
                waitForRendering(flick)
                const shot = grabImage(root)
                return points.map(p => { const at = block.mapToItem(root, p[0], p[1]); return shot.pixel(Math.round(at.x), Math.round(at.y)) })
            }
            // The outline on every edge, and the shadow a few pixels inside the top and left.
            const top = pixels([[block.width / 2, 40], [0, 40], [block.width / 2, 0], [block.width - 1, 40], [6, 40], [block.width / 2, 6]])
            for (let i = 1; i < top.length; ++i)
                verify(top[i].r < top[0].r, i + ": " + top[i] + " " + top[0])
            flick.contentY = flick.contentHeight - flick.height
            const bottom = pixels([[block.width / 2, block.height - 60], [block.width / 2, block.height - 1]])
            verify(bottom[1].r < bottom[0].r, bottom[1] + " " + bottom[0])
        }

        // A wide block's scroll bar sits below the last line, never over it.
        function test_scrollBarTakesItsOwnSpace() {
            const view = createTemporaryObject(viewComponent, root, { text: "```python\nx = " + "1 + ".repeat(300) + "1\nlast line\n```" })
            const bar = findChild(view, "codeScrollBar")
            verify(bar)
            const code = findChild(view, "code")
            const barTop = bar.mapToItem(view, 0, 0).y
            const codeBottom = code.mapToItem(view, 0, code.height).y
            verify(barTop >= codeBottom, barTop + " < " + codeBottom)
            const copy = findChild(view, "copy")
            verify(copy.mapToItem(view, 0, 0).y >= barTop + bar.height)
        }

        // Outside scrolling views every row of a view in a window is in sight.
        function test_rowsOutsideScrollingViewsAreShown() {
            const view = createTemporaryObject(viewComponent, root, { text: "段落\n\n```sh\nls\n```\n\n| a |\n|---|\n| 1 |" })
            waitForRendering(view)
            for (let i = 0; i < view.blockCount; ++i)
                tryVerify(() => view.blockItem(i).shown, 1000, "row " + i)
        }
    }
}
