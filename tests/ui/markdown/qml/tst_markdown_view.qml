import QtQuick
import QtTest
import Quillora.Ui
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

        function test_blockKinds_data() {
            return [
                { tag: "paragraph", text: "一段话", kinds: ["paragraph"] },
                { tag: "heading and code", text: "## 标题\n\n```python\nx = 1\n```", kinds: ["heading", "code"] },
                { tag: "quote, list, break", text: "> 引用\n\n- a\n- b\n\n---", kinds: ["quote", "list", "break"] },
                { tag: "table", text: "| a | b |\n|---|---|\n| 1 | 2 |", kinds: ["table"] },
                { tag: "raw html only", text: "<div>x</div>", kinds: [] },
            ]
        }
        function test_blockKinds(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.text })
            compare(kinds(view), data.kinds)
            verify(view.height >= 0)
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
            compare(kinds(view), ["heading", "paragraph", "code", "table", "paragraph"])
        }

        // Off by default; when on, a drag selects within the block it starts in.
        function test_selection_data() {
            return [{ tag: "off", selectable: false }, { tag: "on", selectable: true }]
        }
        function test_selection(data) {
            const view = createTemporaryObject(viewComponent, root,
                                               { text: "第一段文字，足够长以便拖动选择。\n\n第二段", selectable: data.selectable })
            const text = view.blockItem(0).item
            waitForRendering(view)
            mouseDrag(text, 2, text.height / 2, 120, 0)
            compare(text.selectedText.length > 0, data.selectable)
            compare(view.blockItem(1).item.selectedText, "")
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

        // A streaming block can turn into another kind: its row stays and draws the new kind.
        function test_blockChangesKind_data() {
            return [
                { tag: "paragraph to heading", before: "x\n\ny", after: "x\n\ny\n===", kinds: ["paragraph", "heading"] },
                { tag: "paragraph to table", before: "x\n\n| a | b |", after: "x\n\n| a | b |\n|---|---|\n| 1 | 2 |", kinds: ["paragraph", "table"] },
                { tag: "list to task list", before: "x\n\n- a", after: "x\n\n- [x] a", kinds: ["paragraph", "list"] },
            ]
        }
        function test_blockChangesKind(data) {
            const view = createTemporaryObject(viewComponent, root, { text: data.before })
            const first = view.blockItem(0)
            const second = view.blockItem(1)
            view.text = data.after
            compare(kinds(view), data.kinds)
            verify(view.blockItem(0) === first)
            verify(view.blockItem(1) === second)
            verify(second.item !== null)
        }

        // Light and dark colour the same tokens: no new items, no tokenising again.
        function test_darkRecoloursCode() {
            const view = createTemporaryObject(viewComponent, root, { text: "```python\nwhile x:\n    pass\n```" })
            const row = view.blockItem(0)
            const code = row.item
            const tokenised = code.highlighter.highlightedLines
            verify(code.highlighter.html.indexOf("#b40062") >= 0, code.highlighter.html)
            MarkdownTestHelper.setDark(true)
            verify(code.highlighter.html.indexOf("#f2248b") >= 0, code.highlighter.html)
            verify(view.blockItem(0) === row)
            verify(row.item === code)
            compare(code.highlighter.highlightedLines, tokenised)
            MarkdownTestHelper.setDark(false)
        }
    }
}
