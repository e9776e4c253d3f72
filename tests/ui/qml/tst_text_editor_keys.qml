import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Ui

// The kit's text editor (the conversation's input and the bot editor's fields) on the
// keyboard: Tab and Shift+Tab move the focus on and back, Ctrl+Tab types a tab.
Item {
    id: root
    width: 600
    height: 400

    Column {
        spacing: 10
        Button { id: before; objectName: "before"; text: "before" }
        TextEditorView { id: first; width: 300 }
        TextEditorView { id: second; width: 300 }
        Button { id: after; objectName: "after"; text: "after" }
    }

    TestCase {
        name: "TextEditorKeys"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            first.editor.clear()
            second.editor.clear()
        }

        function test_tabMovesTheFocus_data() {
            return [
                { tag: "Tab to the next editor", from: first, key: Qt.Key_Tab, modifiers: Qt.NoModifier, to: second },
                { tag: "Tab out of the last editor", from: second, key: Qt.Key_Tab, modifiers: Qt.NoModifier, to: after },
                { tag: "Shift+Tab back", from: second, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, to: first },
                { tag: "Shift+Tab out of the first editor", from: first, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, to: before },
            ]
        }
        function test_tabMovesTheFocus(data) {
            const editor = data.from.editor ? data.from.editor : data.from
            editor.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(data.key, data.modifiers)
            const target = data.to.editor ? data.to.editor : data.to
            verify(target.activeFocus)
            compare(editor.text, "a")
            // Each press moves on again: none is ever typed.
            for (let i = 0; i < 20; ++i)
                keyClick(Qt.Key_Tab)
            compare(first.editor.text, data.from === first ? "a" : "")
            compare(second.editor.text, data.from === second ? "a" : "")
        }

        function test_ctrlTabTypesATab() {
            first.editor.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Tab, Qt.ControlModifier)
            keyClick(Qt.Key_B)
            verify(first.editor.activeFocus)
            compare(first.editor.text, "a\tb")
        }
    }
}
