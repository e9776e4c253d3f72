import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The entries of a text field's edit menu; TextEditMenu makes it on its first right click.
Menu {
    id: menu

    // The field, and its selection as the menu opened: the field may drop it as the menu
    // takes the focus. A password field's text is neither cut nor copied.
    required property var editor
    property bool hidden: false
    property int selectionStart: 0
    property int selectionEnd: 0

    objectName: "textEditMenu"
    font.family: Theme.fontFamily
    readonly property bool selected: menu.selectionEnd > menu.selectionStart
    function restore() { menu.editor.select(menu.selectionStart, menu.selectionEnd) }
    // The field takes the keys again, with its selection.
    onClosed: menu.editor.forceActiveFocus(Qt.PopupFocusReason)

    MenuItem {
        objectName: "undoItem"
        text: qsTr("撤销")
        enabled: !menu.editor.readOnly && menu.editor.canUndo
        onTriggered: menu.editor.undo()
    }
    MenuItem {
        objectName: "redoItem"
        text: qsTr("重做")
        enabled: !menu.editor.readOnly && menu.editor.canRedo
        onTriggered: menu.editor.redo()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "cutItem"
        text: qsTr("剪切")
        enabled: !menu.editor.readOnly && menu.selected && !menu.hidden
        onTriggered: { menu.restore(); menu.editor.cut() }
    }
    MenuItem {
        objectName: "copyItem"
        text: qsTr("复制")
        enabled: menu.selected && !menu.hidden
        onTriggered: { menu.restore(); menu.editor.copy() }
    }
    MenuItem {
        objectName: "pasteItem"
        text: qsTr("粘贴")
        enabled: !menu.editor.readOnly && menu.editor.canPaste
        onTriggered: { menu.restore(); menu.editor.paste() }
    }
    MenuSeparator {}
    MenuItem {
        objectName: "selectAllItem"
        text: qsTr("全选")
        enabled: menu.editor.length > 0
        onTriggered: menu.editor.selectAll()
    }
}
