import QtQuick
import QtTest
import Quillora.Ui
import Quillora.Markdown
import Quillora.MarkdownTest

// An answer with every element the view draws, at the window's size, light and dark.
Item {
    id: root
    width: 1000
    height: 940

    Rectangle {
        anchors.fill: parent
        color: MarkdownTheme.background
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: view.height
        clip: true

        ThemedMarkdownView {
            id: view
            width: flick.width
            text: MarkdownTestHelper.fixture("gallery_answer.md")
        }
    }

    // Over the gallery, for answers no model should write: quotes nested past any reading
    // depth and a code line without end.
    Component {
        id: hostileComponent
        Rectangle {
            readonly property alias flick: hostileFlick
            readonly property alias view: hostileView
            anchors.fill: parent
            color: MarkdownTheme.background
            Flickable {
                id: hostileFlick
                anchors.fill: parent
                anchors.margins: 24
                contentHeight: hostileView.height
                clip: true
                ThemedMarkdownView {
                    id: hostileView
                    width: hostileFlick.width
                }
            }
        }
    }

    TestCase {
        name: "MarkdownGallery"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            MarkdownTestHelper.setDark(false)
            MarkdownTestHelper.clearOpenedLinks()
            flick.contentY = 0
        }

        function rows(type) {
            const out = []
            for (let i = 0; i < view.blockCount; ++i) {
                const row = view.blockItem(i)
                if (type === undefined || row.type === type)
                    out.push(row)
            }
            return out
        }

        function collect(item, name, out) {
            if (item.objectName === name)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i], name, out)
            return out
        }

        function textItems(item, out) {
            if (item.getText !== undefined && item.textFormat !== undefined)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                textItems(item.children[i], out)
            return out
        }

        function images() {
            return collect(view, "image", [])
        }

        function showRow(row) {
            flick.contentY = Math.min(row.mapToItem(view, 0, 0).y, Math.max(0, flick.contentHeight - flick.height))
            waitForRendering(flick)
        }

        function blockKinds() {
            let out = []
            for (const row of rows())
                out = out.concat(row.blockTypes)
            return out
        }

        // The format a heading of the first row of text is drawn in, found by its words.
        function headingFormat(words) {
            const text = rows("text")[0].item
            const at = text.getText(0, text.length).indexOf(words)
            verify(at >= 0, words)
            return MarkdownTestHelper.formatAt(text, at)
        }

        function test_everyElementIsThere() {
            const types = rows().map(r => r.type)
            const blocks = blockKinds()
            compare(blocks.filter(k => k === "heading").length, 6)
            compare(rows("code").map(r => r.language), ["python", "json", "cpp", "sh", "unknownlang", ""])
            compare(blocks.filter(k => k === "list").length, 3)
            compare(rows("list").length, 1) // the task list draws its items itself
            compare(rows("quote").length, 1)
            compare(rows("table").length, 1)
            compare(rows("break").length, 1)
            compare(images().length, 5)
            compare(types[types.length - 1], "text")
            // Headings: level 1 in Trebuchet MS bold at 2.5 em, level 6 semibold in the tertiary colour.
            const h1 = headingFormat("一级标题")
            verify(h1.families.indexOf("Trebuchet MS") >= 0, h1.families)
            compare(h1.weight, Font.Bold)
            verify(Math.abs(h1.pixelSize - 15 * 2.5) <= 0.5)
            const h6 = headingFormat("六级标题")
            compare(h6.weight, Font.DemiBold)
            verify(Qt.colorEqual(h6.color, MarkdownTheme.tertiaryText), h6.color)
            compare(headingFormat("四级标题").pixelSize, 15)
        }

        // The heading colours follow the appearance; the row keeps its item.
        function test_darkRecoloursHeadingsInPlace() {
            const row = rows("text")[0]
            const item = row.item
            MarkdownTestHelper.setDark(true)
            verify(rows("text")[0] === row)
            verify(row.item === item)
            verify(Qt.colorEqual(headingFormat("六级标题").color, MarkdownTheme.tertiaryText))
            verify(Qt.colorEqual(MarkdownTheme.tertiaryText, "#6d707d"))
        }

        function test_tasksShowTheirState() {
            const tasks = rows("list")[0]
            compare(tasks.taskItems.length, 2)
            compare(collect(tasks, "checkmark.circle.fill", []).length, 1)
            compare(collect(tasks, "circle", []).length, 1)
        }

        function test_rawHtmlNeverShows() {
            const texts = textItems(view, [])
            verify(texts.length >= 5) // rows of text, task items, the quote, the table's cells
            for (const t of texts) {
                const plain = t.getText !== undefined ? t.getText(0, t.length) : t.text
                verify(plain.indexOf("<") < 0 || t.objectName === "code", plain)
                verify(plain.indexOf("script") < 0, plain)
            }
            const styled = rows("text")[0].item.getText(0, 1000)
            verify(styled.indexOf("原始") >= 0)
        }

        function test_onlyHttpsLinksOpen_data() {
            return [
                { tag: "https", word: "网页", opened: ["https://example.org/docs"] },
                { tag: "javascript", word: "脚本", opened: [] },
                { tag: "own scheme", word: "本应用", opened: [] },
                { tag: "file", word: "文件", opened: [] },
            ]
        }
        function test_onlyHttpsLinksOpen(data) {
            const row = rows("text").find(r => r.richText.indexOf("网页") >= 0)
            showRow(row)
            const text = row.item
            const at = text.getText(0, text.length).indexOf(data.word)
            verify(at >= 0)
            const r = text.positionToRectangle(at + 1)
            mouseClick(text, r.x + 1, r.y + r.height / 2)
            compare(MarkdownTestHelper.openedLinks, data.opened)
            // Checked again at the click, whatever reaches the handler.
            compare(MarkdownLinks.open(data.word === "网页" ? "https://example.org/docs" : "javascript:alert(1)"),
                    data.word === "网页")
        }

        function test_picturesLoadOrSayWhy_data() {
            return [
                { tag: "https", index: 0, status: RemoteImage.Ready },
                { tag: "data", index: 1, status: RemoteImage.Ready },
                { tag: "http", index: 2, status: RemoteImage.Error },
                { tag: "missing", index: 3, status: RemoteImage.Error },
                { tag: "over the cap", index: 4, status: RemoteImage.Error },
            ]
        }
        function test_picturesLoadOrSayWhy(data) {
            const image = images()[data.index]
            tryVerify(() => image.status === RemoteImage.Ready || image.status === RemoteImage.Error, 20000)
            compare(image.status, data.status, image.errorString)
            const failure = collect(image, "failure", [])[0]
            compare(failure.visible, data.status === RemoteImage.Error)
            if (data.status === RemoteImage.Error) {
                const text = collect(image, "failureText", [])[0]
                verify(text.text.startsWith("无法加载图像:"), text.text)
                verify(text.text.length > "无法加载图像:".length)
                // Ours, short: neither Qt's English nor the address.
                verify(text.text.indexOf("://") < 0 && text.text.indexOf("Error") < 0, text.text)
                compare(text.color, Theme.systemRed)
            }
        }

        // A loaded picture drags out as a PNG file of the same picture; one that failed carries
        // nothing and cannot be dragged.
        function test_picturesDragOutAsFiles_data() {
            return test_picturesLoadOrSayWhy_data()
        }
        function test_picturesDragOutAsFiles(data) {
            const image = images()[data.index]
            tryVerify(() => image.status === RemoteImage.Ready || image.status === RemoteImage.Error, 20000)
            const handler = image.dragHandler
            compare(handler.enabled, data.status === RemoteImage.Ready)
            compare(image.Drag.dragType, Drag.Automatic)
            image.prepareDrag()
            const file = image.dragFile.toString()
            if (data.status !== RemoteImage.Ready) {
                compare(file, "")
                return
            }
            verify(file.startsWith("file:///") && file.endsWith(".png"), file)
            compare(image.Drag.mimeData["text/uri-list"], file)
            compare(MarkdownTestHelper.imageSize(image.dragFile), image.imageSize)
        }

        function test_tableRowsAlternate_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_tableRowsAlternate(data) {
            MarkdownTestHelper.setDark(data.dark)
            const row = rows("table")[0]
            const table = row.item
            showRow(row)
            // The fills as drawn: each row's colour beside its last cell, away from the words.
            const shot = grabImage(root)
            const pixel = (x, y) => {
                const at = table.mapToItem(root, x, y)
                return shot.pixel(Math.round(at.x), Math.round(at.y))
            }
            const x = table.frame.x + table.frame.width - table.line - 4
            const expected = [MarkdownTheme.background, MarkdownTheme.background,
                              MarkdownTheme.secondaryBackground, MarkdownTheme.background]
            for (let i = 0; i < 4; ++i) {
                const fill = pixel(x, (table.rowEdges[i] + table.rowEdges[i + 1] - table.line) / 2)
                verify(Qt.colorEqual(fill, expected[i]), "row " + i + ": " + fill)
            }
            verify(!Qt.colorEqual(MarkdownTheme.background, MarkdownTheme.secondaryBackground))
            // The lines between rows and columns in the border colour.
            verify(Qt.colorEqual(pixel(x, table.rowEdges[1] - table.line / 2), MarkdownTheme.border))
            verify(Qt.colorEqual(pixel(table.columnEdges[1] - table.line / 2, (table.rowEdges[1] + table.rowEdges[2]) / 2),
                                 MarkdownTheme.border))
            // Cells read in the appearance's text colour.
            const cell = textItems(table, [])[0]
            compare(cell.color, MarkdownTheme.plainText)
            // The fills and lines stand where the rich text put the cells: each cell's words
            // inside its row and its column, the outline around them all.
            compare(table.rowEdges.length, 5)
            compare(table.columnEdges.length, 4)
            const cellText = table.cells.getText(0, table.cells.length)
            const words = [["名称", 0, 0], ["数量", 0, 1], ["香蕉", 2, 0], ["紫色", 3, 2]]
            for (const [word, r, c] of words) {
                const at = table.cells.positionToRectangle(cellText.indexOf(word) + 1)
                verify(at.y > table.rowEdges[r] && at.y + at.height < table.rowEdges[r + 1], word)
                verify(at.x > table.columnEdges[c] && at.x < table.columnEdges[c + 1], word)
            }
            verify(table.frame.x === 0 && table.frame.y === 0)
            compare(table.implicitHeight, table.rowEdges[4] + table.line)
        }

        function test_darkRecoloursCodeInPlace() {
            // Code is highlighted once it comes into sight, on a worker.
            const code = rows("code").filter(r => r.shown)
            verify(code.length > 0)
            for (const r of code)
                tryVerify(() => r.item.highlighter.highlighted, 5000, r.language)
            const before = code.map(r => ({ row: r, item: r.item, html: r.item.highlighter.html,
                                            lines: r.item.highlighter.highlightedLines }))
            const count = view.blockCount
            MarkdownTestHelper.setDark(true)
            compare(view.blockCount, count)
            for (let i = 0; i < code.length; ++i) {
                verify(view.blockItem(code[i].index) === before[i].row)
                verify(code[i].item === before[i].item)
                compare(code[i].item.highlighter.highlightedLines, before[i].lines)
                verify(code[i].item.highlighter.html !== before[i].html, code[i].language)
            }
        }

        // Deep quotes show as written and a line without end in lines of the window's width,
        // each laid out only near sight, in both looks.
        function test_hostileAnswersShowInPieces() {
            const deep = ">".repeat(3000) + " deep"
            const endless = "var a=function(b){return b+1;};".repeat(600)
            for (const dark of [false, true]) {
                MarkdownTestHelper.setDark(dark)
                const shown = createTemporaryObject(hostileComponent, root)
                shown.view.text = deep + "\n\n```js\n" + endless + "\n```\n"
                tryVerify(() => shown.view.blockCount === 2 && shown.view.blockItem(1) !== null
                          && shown.view.blockItem(1).item !== null)
                const quote = shown.view.blockItem(0).item
                const code = shown.view.blockItem(1).item
                // The quotes are plain lines: Text items, no document or highlighter behind them.
                compare(shown.view.blockItem(0).type, "plain")
                compare(quote.lines.lineCount, 31)
                compare(code.highlighter.lineCount, Math.ceil(endless.length / 100))
                tryVerify(() => findChild(quote, "plainChunk") !== null)
                compare(findChild(quote, "codeChunk"), null)
                const first = findChild(quote, "plainChunk")
                compare(first.text.split("\n")[0], ">".repeat(100))
                compare(first.textItem.textFormat, Text.PlainText)
                // A selection shows under the lines, legible in both looks.
                first.select(150, 580)
                compare(first.selectedText, first.text.slice(150, 580))
                for (const line of first.text.split("\n"))
                    verify(line.length <= 100, line.length)
                // The code's chunks are made within half a screenful of sight, no further.
                const chunks = Array.from(findChild(code, "code").children)
                    .filter(child => child.chunkLines !== undefined)
                verify(chunks.length > 3)
                tryVerify(() => findChild(chunks[0], "codeChunk") !== null)
                waitForRendering(shown)
                const shot = grabImage(root)
                compare(shot.width, 1000)
                compare(shot.height, 940)
                shot.save(MarkdownTestHelper.screenshotPath("hostile", dark))
                // Scrolled to the code, which then fills what is seen.
                shown.flick.contentY = shown.view.blockItem(1).y + chunks[1].mapToItem(code, 0, 0).y
                tryVerify(() => findChild(chunks[1], "codeChunk") !== null)
                waitForRendering(shown)
                const sight = shown.flick.height
                let beyond = 0
                for (const chunk of chunks) {
                    const top = chunk.mapToItem(shown.flick, 0, 0).y
                    if (top <= sight * 1.5)
                        continue
                    if (top < sight * 2)
                        ++beyond
                    compare(findChild(chunk, "codeChunk"), null)
                }
                verify(beyond > 0)
            }
        }

        function test_screenshots() {
            for (const dark of [false, true]) {
                MarkdownTestHelper.setDark(dark)
                for (const image of images())
                    tryVerify(() => image.status === RemoteImage.Ready || image.status === RemoteImage.Error, 20000)
                for (const part of ["top", "middle", "end"]) {
                    flick.contentY = part === "top" ? 0
                                   : part === "middle" ? (flick.contentHeight - flick.height) / 2
                                   : flick.contentHeight - flick.height
                    wait(300) // the pictures fade in
                    const shot = grabImage(root)
                    compare(shot.width, 1000)
                    compare(shot.height, 940)
                    const path = MarkdownTestHelper.screenshotPath("gallery-" + part, dark)
                    shot.save(path)
                }
            }
        }
    }
}
