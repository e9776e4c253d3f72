import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Ui

// The edit menu of the program's text fields: a right click opens it in Chinese, its entries
// act on the selection the field had, a password's text never leaves the field, and the field
// has the keys again once the menu closes.
Item {
    id: root
    width: 600
    height: 400

    Column {
        spacing: 10
        TextField { id: field; objectName: "field"; width: 300; TextEditMenu { editor: field } }
        TextArea { id: area; objectName: "area"; width: 300; height: 80; TextEditMenu { editor: area } }
        TextField {
            id: secret
            width: 300
            echoMode: TextInput.Password
            TextEditMenu { editor: secret }
        }
        // Where the clipboard's text is read back.
        TextField { id: sink; width: 300 }
    }

    Component {
        id: freshField
        TextField { id: fresh; width: 300; TextEditMenu { editor: fresh } }
    }

    TestCase {
        name: "TextEditMenu"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            for (const editor of [field, area, secret, sink]) {
                const menu = menuOf(editor)
                if (menu)
                    menu.close()
                editor.clear()
            }
        }

        function menuOf(editor) {
            for (let i = 0; i < editor.children.length; ++i) {
                if (editor.children[i].menu)
                    return editor.children[i].menu
            }
            return null
        }
        function item(menu, name) {
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (entry && entry.objectName === name)
                    return entry
            }
            return null
        }
        function openOn(editor) {
            mouseClick(editor, 20, 10, Qt.RightButton)
            const menu = menuOf(editor)
            tryCompare(menu, "opened", true)
            return menu
        }
        function pick(editor, name) {
            const menu = openOn(editor)
            const entry = item(menu, name)
            verify(entry.enabled, name)
            mouseClick(entry)
            tryCompare(menu, "visible", false)
        }
        function clipboardText() {
            sink.clear()
            sink.forceActiveFocus()
            sink.paste()
            return sink.text
        }

        function test_entriesAreChinese() {
            field.text = "你好"
            const menu = openOn(field)
            const texts = []
            for (const name of ["undoItem", "redoItem", "cutItem", "copyItem", "pasteItem", "selectAllItem"])
                texts.push(item(menu, name).text)
            compare(texts, ["撤销", "重做", "剪切", "复制", "粘贴", "全选"])
            menu.close()
        }

        function test_entriesActOnTheSelection_data() {
            return [{ tag: "text field", editor: field }, { tag: "text area", editor: area }]
        }
        function test_entriesActOnTheSelection(data) {
            const editor = data.editor
            editor.forceActiveFocus()
            editor.insert(0, "一二三四")
            editor.select(1, 3)
            pick(editor, "copyItem")
            verify(editor.activeFocus)
            compare(editor.selectedText, "二三")
            compare(clipboardText(), "二三")

            editor.forceActiveFocus()
            editor.select(0, 1)
            pick(editor, "cutItem")
            compare(editor.text, "二三四")
            compare(clipboardText(), "一")

            editor.forceActiveFocus()
            editor.cursorPosition = editor.length
            editor.select(editor.length, editor.length)
            pick(editor, "pasteItem")
            compare(editor.text, "二三四一")

            pick(editor, "undoItem")
            compare(editor.text, "二三四")
            pick(editor, "redoItem")
            compare(editor.text, "二三四一")

            pick(editor, "selectAllItem")
            compare(editor.selectedText, "二三四一")
            verify(editor.activeFocus)
        }

        // Without a mouse: the menu key or Shift+F10 opens it below the cursor, on the
        // selection the field has.
        function test_keysOpenTheMenu_data() {
            return [
                { tag: "menu key, text field", editor: field, key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                { tag: "Shift+F10, text field", editor: field, key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
                { tag: "menu key, text area", editor: area, key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                { tag: "Shift+F10, text area", editor: area, key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
            ]
        }
        function test_keysOpenTheMenu(data) {
            const editor = data.editor
            editor.forceActiveFocus()
            editor.insert(0, "一二三四")
            editor.select(1, 3)
            keyClick(data.key, data.modifiers)
            const menu = menuOf(editor)
            verify(menu, "no menu")
            tryCompare(menu, "opened", true)
            const cursor = editor.mapToItem(root, editor.cursorRectangle.x, editor.cursorRectangle.y)
            const at = menu.contentItem.mapToItem(root, 0, 0)
            verify(Math.abs(at.y - cursor.y) < editor.cursorRectangle.height + 40, "menu far from the cursor")
            const copy = item(menu, "copyItem")
            verify(copy.enabled)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
            verify(editor.activeFocus)
            compare(editor.selectedText, "二三")
        }

        // Another field's keys stay its own: only the field with the focus opens its menu.
        function test_keysOpenOnlyTheFocusedFieldsMenu() {
            area.forceActiveFocus()
            keyClick(Qt.Key_Menu)
            tryCompare(menuOf(area), "opened", true)
            const other = menuOf(field)
            verify(!other || !other.visible)
            menuOf(area).close()
        }

        function test_nothingToActOnLeavesEntriesOff() {
            const empty = createTemporaryObject(freshField, root, { y: 300 })
            const menu = openOn(empty)
            for (const name of ["undoItem", "redoItem", "cutItem", "copyItem", "selectAllItem"])
                verify(!item(menu, name).enabled, name)
            menu.close()
        }

        function test_passwordIsNeitherCutNorCopied() {
            secret.forceActiveFocus()
            secret.insert(0, "sk-secret")
            secret.selectAll()
            const menu = openOn(secret)
            verify(!item(menu, "cutItem").enabled)
            verify(!item(menu, "copyItem").enabled)
            verify(item(menu, "selectAllItem").enabled)
            menu.close()
        }
    }
}
