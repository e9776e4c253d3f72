import QtQuick
import QtTest
import Quillora.Foundation
import Quillora.Ui
import Quillora.Screens
import Quillora.ScreensTest

// One exchange drawn from fixture records: streaming, failed (with and without success),
// pictures of each kind, no model name, zero tokens; and which taps reach the row.
Item {
    id: root
    width: 800
    height: 700

    // A picture address that is refused at once on this machine (nothing listens on port 9).
    readonly property string refused: "https://127.0.0.1:9/a.png"

    Component {
        id: rowComponent
        MessageRowView {
            width: root.width
            rowId: "r1"
            sendText: "你好"
            responseText: "世界"
            sendImage: "quillora_icon"
            responseImage: "openai"
            modelName: "gpt-3.5-turbo"
            usage: ({ promptTokens: 12, completionTokens: 7, totalTokens: 19 })
            returnSuccess: true
        }
    }

    TestCase {
        name: "MessageRowView"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        function named(item, name, found) {
            found = found || []
            if (item.objectName === name)
                found.push(item)
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                named(kids[i], name, found)
            return found
        }
        function shown(item, name) { return named(item, name).filter(i => i.visible) }
        // The picture's failure comes within the test that asked for it, not in a later one.
        function waitForRefusal(image) {
            ignoreWarning(/Connection refused/)
            tryCompare(image, "status", Image.Error)
        }
        function section(row, response) { return named(row, response ? "answerSection" : "userSection")[0] }

        function test_sections_data() {
            return [
                { tag: "finished", props: {}, answerText: true, dots: false, error: false, mark: "✓", info: ["gpt-3.5-turbo | Ⓣ12", "gpt-3.5-turbo | Ⓣ7"] },
                { tag: "streaming without text yet", props: { streaming: true, responseText: "", returnSuccess: undefined },
                  answerText: false, dots: true, error: false, mark: "", info: ["gpt-3.5-turbo | Ⓣ12", "gpt-3.5-turbo | Ⓣ7"] },
                { tag: "failed", props: { returnSuccess: false, responseError: "回复取消" },
                  answerText: true, dots: false, error: true, mark: "✕", info: ["gpt-3.5-turbo | Ⓣ12", "gpt-3.5-turbo | Ⓣ7"] },
                { tag: "failed yet successful", props: { returnSuccess: true, responseError: "部分" },
                  answerText: true, dots: false, error: true, mark: "✓", info: ["gpt-3.5-turbo | Ⓣ12", "gpt-3.5-turbo | Ⓣ7"] },
                { tag: "no model name", props: { modelName: undefined }, answerText: true, dots: false, error: false, mark: "✓", info: [] },
                { tag: "zero tokens", props: { usage: { promptTokens: 0, completionTokens: 0, totalTokens: 0 } },
                  answerText: true, dots: false, error: false, mark: "✓", info: ["gpt-3.5-turbo | Ⓣ", "gpt-3.5-turbo | Ⓣ"] },
                { tag: "no usage", props: { usage: undefined }, answerText: true, dots: false, error: false, mark: "✓", info: ["gpt-3.5-turbo | Ⓣ", "gpt-3.5-turbo | Ⓣ"] },
            ]
        }
        function test_sections(data) {
            const row = createTemporaryObject(rowComponent, root, data.props)
            waitForRendering(row)
            const answer = section(row, true)
            compare(shown(answer, "answerText").length, data.answerText ? 1 : 0)
            compare(shown(answer, "dots").length, data.dots ? 1 : 0)
            compare(shown(answer, "errorBlock").length, data.error ? 1 : 0)
            if (data.error) {
                compare(shown(answer, "errorText")[0].text, "**Error:** " + data.props.responseError)
                compare(shown(answer, "retryButton").length, 1)
                compare(shown(answer, "removeButton").length, 1)
            }
            const marks = shown(answer, "statusMark")
            compare(marks.length ? marks[0].text : "", data.mark)
            compare(shown(section(row, false), "statusMark").length, 0)
            const lines = shown(row, "infoLine").map(t => t.text)
            compare(lines, data.info)
            // "复制" on both sections, "再来一次" only under what was sent.
            compare(shown(row, "copyChip").length, 2)
            compare(shown(section(row, false), "againChip").length, 1)
            compare(shown(answer, "againChip").length, 0)
            // The chip's colour lies inside its own size: 10 wider and 6 taller than its text.
            for (const chip of shown(row, "copyChip")) {
                const label = chip.content[0]
                compare(chip.width, label.width + 10)
                compare(chip.height, label.height + 6)
                verify(chip.parent.height >= chip.height)
            }
        }

        // A streaming answer reaches the row as its parsed content alone; the content decides
        // whether there is anything to show.
        function test_answerShownFromItsContent_data() {
            return [
                { tag: "content without text", text: "", content: "# 标题\n\n```\n代码\n```", shown: true, blocks: 2 },
                { tag: "empty content", text: "", content: "", shown: false },
                { tag: "text alone", text: "正文", content: null, shown: true, blocks: 1 },
                { tag: "no text, no content", text: "", content: null, shown: false },
            ]
        }
        function test_answerShownFromItsContent(data) {
            const props = { responseText: data.text }
            if (data.content !== null)
                props.markdownContent = Fixture.parsed(data.content)
            const row = createTemporaryObject(rowComponent, root, props)
            const views = shown(section(row, true), "answerText")
            compare(views.length, data.shown ? 1 : 0)
            if (data.shown)
                compare(views[0].view.blockCount, data.blocks)
        }

        function test_copyTakesTheTextFromWhereTheOwnerSays() {
            const row = createTemporaryObject(rowComponent, root, {
                responseText: "", markdownContent: Fixture.parsed("整段回答"),
                copyText: response => response ? "整段回答" : "问题" })
            mouseClick(shown(section(row, true), "copyChip")[0])
            compare(PasteBoard.read(), "整段回答")
            mouseClick(shown(section(row, false), "copyChip")[0])
            compare(PasteBoard.read(), "问题")
        }

        // A list fills its view by the rows' heights as they are made: a row that knows its
        // height only after it is first laid out makes the list build every row.
        function test_rowHasItsHeightAsSoonAsItIsMade() {
            const row = createTemporaryObject(rowComponent, root)
            verify(row.implicitHeight >= 124, "height " + row.implicitHeight)
        }

        function test_emptySentTextStillCopies() {
            const row = createTemporaryObject(rowComponent, root, { sendText: "" })
            compare(shown(section(row, false), "sendText").length, 0)
            compare(shown(section(row, false), "copyChip").length, 1)
        }

        function test_pictures_data() {
            const png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
            return [
                { tag: "data URL, any case", images: [png.replace("data:image/png;base64", "DATA:IMAGE/PNG;BASE64")], badges: ["BASE64"], loads: [true] },
                { tag: "web address, not reached", images: [root.refused], badges: ["URL"], loads: [false], source: [root.refused] },
                { tag: "empty address gives no cell", images: ["", png], badges: ["BASE64"], loads: [true] },
                { tag: "data URL without base64 is not loaded", images: ["data:image/png,abc"], badges: ["URL"], loads: [false], source: [""] },
                { tag: "plain http is not loaded", images: ["http://img.example.com/a.png"], badges: ["URL"], loads: [false], source: [""] },
            ]
        }
        function test_pictures(data) {
            const row = createTemporaryObject(rowComponent, root, { responseImageURLs: data.images })
            const answer = section(row, true)
            const badges = shown(answer, "imageBadge")
            compare(badges.map(b => b.text), data.badges)
            const cells = badges.map(b => b.parent)
            for (let i = 0; i < cells.length; ++i) {
                if (data.loads[i]) {
                    tryCompare(cells[i], "loaded", true)
                } else {
                    verify(!cells[i].loaded)
                    compare(cells[i].image.source.toString(), data.source[i])
                    if (data.source[i].length > 0)
                        waitForRefusal(cells[i].image)
                }
            }
        }

        function test_picturesFitTheColumn_data() {
            return [
                { tag: "a wide column keeps the 500 cap", width: 800, fitted: 500 },
                { tag: "a narrow column takes the picture's width down to its own", width: 359, fitted: 359 - 70 - 65 },
            ]
        }
        // A 900 px wide picture is drawn no wider than the column it sits in, in proportion.
        function test_picturesFitTheColumn(data) {
            const wide = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAA4QAAAB4CAIAAAAllKuTAAAB/0lEQVR42u3WQQkAAAgEwUtiY5sawhiCDEyCfW2qBwAATkQCAADMKAAAZhQAAMwoAABmFAAAzCgAAGYUAADMKAAAZhQAAMwoAABmFAAAzCgAAGYUAADMKAAAZhQAAMwoAABmFAAAMwoAAGYUAAAzCgAAZhQAADMKAABmFAAAMwoAAGYUAAAzCgAAZhQAADMKAABmFAAAMwoAAGYUAAAzCgAAZhQAADMKAIAZBQAAMwoAgBkFAAAzCgCAGQUAADMKAIAZBQAAMwoAgBkFAAAzCgCAGQUAADMKAIAZBQAAMwoAgBkFAMCMAgCAGQUAwIwCAIAZBQDAjAIAgBkFAMCMAgCAGQUAwIwCAIAZBQDAjAIAgBkFAMCMAgCAGQUAwIwCAIAZBQDAjAIAYEYBAMCMAgBgRgEAwIwCAGBGAQDAjAIAYEYBAMCMAgBgRgEAwIwCAGBGAQDAjAIAYEYBAMCMAgBgRgEAMKMAAGBGAQAwowAAYEYBADCjAABgRgEAMKMAAGBGAQAwowAAYEYBADCjAABgRgEAMKMAAGBGAQAwowAAYEYBADCjAACYUQAAMKMAAJhRAAAwowAAmFEAADCjAACYUQAAMKMAAJhRAAAwowAAmFEAADCjAACYUQAAMKMAAJhRAADMqAoAAJhRAADMKAAAmFEAAMwoAACYUQAAvllddN5j73IhWQAAAABJRU5ErkJggg=="
            const row = createTemporaryObject(rowComponent, root, { sendImageURLs: [wide] })
            row.width = data.width
            const cell = shown(section(row, false), "imageBadge")[0].parent
            tryCompare(cell, "loaded", true)
            fuzzyCompare(cell.width, data.fitted, 1)
            fuzzyCompare(cell.height, data.fitted * 120 / 900, 1)
            const column = cell.parent
            verify(cell.mapToItem(row, cell.width, 0).x <= row.width - 24, "inside the row")
            verify(cell.width <= column.width)
        }

        function test_imageTapOpensTheViewerOnlyOnceLoaded() {
            GlobalKeys.showImageViewer = false
            const row = createTemporaryObject(rowComponent, root, { responseImageURLs: [root.refused] })
            const cell = shown(section(row, true), "imageBadge")[0].parent
            const tapped = createTemporaryObject(spyComponent, root, { target: row, signalName: "tapped" })
            mouseClick(cell)
            verify(!GlobalKeys.showImageViewer)
            compare(tapped.count, 0)
            waitForRefusal(cell.image)
        }

        // A loaded picture opens the viewer with the whole picture, not the cell's shrunk copy.
        function test_loadedImageTapOpensTheViewer() {
            GlobalKeys.showImageViewer = false
            const wide = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAlgAAADICAIAAAC7/QjhAAACeElEQVR42u3VMQ0AAAgEsZeERCQiCQvsNKmCWy7VAwBvRQIAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAjBAAI1QBACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEACMEwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBwAgBMEIVADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCADBCALhYjC1JMu/PRjIAAAAASUVORK5CYII=" // 600 x 200 of #3080d0
            const row = createTemporaryObject(rowComponent, root, { responseImageURLs: [wide] })
            const cell = shown(section(row, true), "imageBadge")[0].parent
            tryCompare(cell, "loaded", true)
            verify(cell.width < 600)
            const tapped = createTemporaryObject(spyComponent, root, { target: row, signalName: "tapped" })
            mouseClick(cell)
            tryCompare(GlobalKeys, "showImageViewer", true)
            compare(Fixture.pictureSize(GlobalKeys.viewerImage), Qt.size(600, 200))
            compare(Fixture.pixel(GlobalKeys.viewerImage, 599, 199), Qt.rgba(0x30 / 255, 0x80 / 255, 0xd0 / 255, 1))
            compare(tapped.count, 0)
            GlobalKeys.showImageViewer = false
        }

        Component { id: spyComponent; SignalSpy {} }

        function test_tapsReachTheirOwnTargets() {
            const row = createTemporaryObject(rowComponent, root, { returnSuccess: false, responseError: "x" })
            waitForRendering(row)
            const tapped = createTemporaryObject(spyComponent, root, { target: row, signalName: "tapped" })
            const retried = createTemporaryObject(spyComponent, root, { target: row, signalName: "retryRequested" })
            const removed = createTemporaryObject(spyComponent, root, { target: row, signalName: "removeRequested" })
            mouseClick(shown(section(row, false), "againChip")[0])
            mouseClick(shown(row, "copyChip")[0])
            mouseClick(shown(row, "retryButton")[0])
            mouseClick(shown(row, "removeButton")[0])
            compare(tapped.count, 0)
            compare(retried.count, 2)
            compare(retried.signalArguments[0][0], false)
            compare(retried.signalArguments[1][0], true)
            compare(removed.count, 1)
            // A tap beside the content is the row's own.
            mouseClick(row, row.width - 4, 4)
            compare(tapped.count, 1)
        }

        // A failed answer's buttons leave the keys where they were when clicked (the editor's
        // text waits there), and show a ring when Tab brings the keys to them.
        function test_errorButtonsKeepTheKeysFromAClick_data() {
            return [{ tag: "重试", button: "retryButton" }, { tag: "移除", button: "removeButton" }]
        }
        function test_errorButtonsKeepTheKeysFromAClick(data) {
            const editor = createTemporaryObject(editorComponent, root)
            const row = createTemporaryObject(rowComponent, root, { y: 60, returnSuccess: false, responseError: "x" })
            waitForRendering(row)
            editor.forceActiveFocus()
            const button = shown(row, data.button)[0]
            mouseClick(button)
            verify(editor.activeFocus)
            verify(!named(button, "buttonFocusMark")[0].visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(named(button, "buttonFocusMark")[0].visible)
        }
        Component { id: editorComponent; TextInput { width: 200; height: 40; text: "未发的话" } }

        function test_selectModeMarksAndDims() {
            const row = createTemporaryObject(rowComponent, root, { isEditing: true, selected: false })
            compare(row.opacity, 0.6)
            verify(named(row, "selectionMark")[0].visible)
            row.selected = true
            tryCompare(row, "opacity", 1)
            row.isEditing = false
            verify(!named(row, "selectionMark")[0].visible)
        }
    }
}
