import QtQuick
import QtTest
import Quillora.Ui

Item {
    id: root
    width: 1000
    height: 940

    Loader {
        id: loader
        anchors.fill: parent
        source: testDataFolder + "/TagsGallery.qml"
    }

    TestCase {
        name: "TagsAndEditors"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() {
            failOnWarning(/.*/)
            g.taps = 0
            g.longPresses = 0
        }

        function test_tap() {
            mouseClick(g.tag)
            compare(g.taps, 1)
            compare(g.longPresses, 0)
        }

        // Held past 1 s: only the long press runs, also once released; it shrinks to 95%.
        function test_longPress() {
            mousePress(g.tag)
            tryCompare(g.tag, "pressedScale", 0.95)
            tryCompare(g, "longPresses", 1, 3000)
            mouseRelease(g.tag)
            compare(g.taps, 0)
            tryCompare(g.tag, "pressedScale", 1)
        }

        // Moving more than 10 points cancels both.
        function test_pressAndMove() {
            mousePress(g.tag, 10, 10)
            mouseMove(g.tag, 30, 10)
            tryCompare(g.tag, "pressedScale", 1)
            wait(1200)
            compare(g.longPresses, 0)
            mouseRelease(g.tag, 30, 10)
            compare(g.taps, 0)
        }

        // A tag given another text shows it (it follows its binding).
        function test_tagFollowsText() {
            const before = g.tag.width
            g.label = "换一个更长的标签文字"
            verify(g.tag.width > before)
            g.label = "翻译成英文"
        }

        function test_editorGrowsAndShrinks() {
            const editor = g.editor
            const oneLine = editor.height
            verify(oneLine >= 28)
            editor.editor.forceActiveFocus()
            editor.editor.cursorPosition = editor.editor.length
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_A)
            compare(g.editorText, "第一行\na")
            tryVerify(() => editor.height > oneLine)
            const twoLines = editor.height
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            compare(g.editorText, "第一行")
            tryCompare(editor, "height", oneLine)
            verify(twoLines - oneLine > 10)
        }

        function test_widthEditor() {
            const editor = g.widthEditor
            compare(editor.height, 20)
            const before = editor.width
            g.widthText = "Quillora Quillora"
            verify(editor.width > before)
            compare(editor.height, 20)
            g.widthText = "a\nb\nc"
            compare(editor.height, 20)
            g.widthText = "Quillora"
        }

        function test_autoWidthTag() {
            const tag = g.autoTag
            const start = tag.minTextWidth
            compare(tag.width, start + 12)
            compare(tag.height, 26)
            tag.field.forceActiveFocus()
            tag.field.cursorPosition = tag.field.length
            keyClick(Qt.Key_W)
            verify(tag.minTextWidth > start)
            compare(tag.minTextWidth, Kit.tagWidth(g.tagText, 19))
            // The caller changing the text alone reaches the field but keeps the width until
            // the next edit.
            const edited = tag.minTextWidth
            g.tagText = "一个很长很长很长的标签"
            compare(tag.text, "一个很长很长很长的标签")
            compare(tag.field.text, "一个很长很长很长的标签")
            compare(tag.minTextWidth, edited)
            tag.field.cursorPosition = tag.field.length
            keyClick(Qt.Key_X)
            compare(g.tagText, "一个很长很长很长的标签x")
            compare(tag.minTextWidth, Kit.tagWidth("一个很长很长很长的标签x", 19))
            verify(tag.minTextWidth > edited)
            g.tagText = qsTr("标签")
        }

        // Typing hands the text to the caller, and the caller's own changes afterwards (emptied
        // after a send, a reloaded record) still reach every editor.
        function test_callerResetsAfterTyping_data() {
            return [
                { tag: "height editor", view: "editor", input: "editor", prop: "editorText", start: "第一行" },
                { tag: "width editor", view: "widthEditor", input: "editor", prop: "widthText", start: "Quillora" },
                { tag: "text field", view: "textField", input: "field", prop: "fieldText", start: "名称" },
                { tag: "capsule tag", view: "autoTag", input: "field", prop: "tagText", start: "标签" },
            ]
        }

        function test_callerResetsAfterTyping(data) {
            const view = g[data.view]
            const input = view[data.input]
            g[data.prop] = data.start
            input.forceActiveFocus()
            input.cursorPosition = input.length
            keyClick(Qt.Key_A)
            compare(g[data.prop], data.start + "a")
            compare(view.text, data.start + "a")
            for (const reset of ["", "重新载入的记录", data.start]) {
                g[data.prop] = reset
                compare(view.text, reset)
                compare(input.text, reset)
            }
            // Still bound after the resets: the next keystroke reaches the caller again.
            input.cursorPosition = input.length
            keyClick(Qt.Key_B)
            compare(g[data.prop], data.start + "b")
            g[data.prop] = ""
            compare(input.text, "")
            g[data.prop] = data.start
        }

        function test_textFieldMinimum() {
            g.fieldText = ""
            compare(g.textField.width, 25)
            g.fieldText = "名称很长"
            verify(g.textField.width > 25)
        }
    }
}
