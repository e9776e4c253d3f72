import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The edit menu of a text field or editor, as the desktop's own fields have: a right click
// opens it. It works on the selection the field had when it opened, since the field may drop
// its selection as the menu takes the focus. A password field's text is neither cut nor copied.
Item {
    id: root

    // A TextField, TextArea, TextInput or TextEdit, the menu made as its child; untyped, as
    // they share their editing functions but no type that declares them.
    required property var editor
    readonly property alias menu: menu
    readonly property bool hidden: editor.echoMode !== undefined && editor.echoMode !== TextInput.Normal
    property int selectionStart: 0
    property int selectionEnd: 0

    anchors.fill: parent

    function open(x, y) {
        selectionStart = editor.selectionStart
        selectionEnd = editor.selectionEnd
        menu.popup(root, x, y)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point, button) => root.open(point.position.x, point.position.y)
    }

    Menu {
        id: menu
        objectName: "textEditMenu"
        font.family: Theme.fontFamily
        readonly property bool selected: root.selectionEnd > root.selectionStart
        function restore() { root.editor.select(root.selectionStart, root.selectionEnd) }
        // The field takes the keys again, with its selection.
        onClosed: root.editor.forceActiveFocus(Qt.PopupFocusReason)

        MenuItem {
            objectName: "undoItem"
            text: qsTr("撤销")
            enabled: !root.editor.readOnly && root.editor.canUndo
            onTriggered: root.editor.undo()
        }
        MenuItem {
            objectName: "redoItem"
            text: qsTr("重做")
            enabled: !root.editor.readOnly && root.editor.canRedo
            onTriggered: root.editor.redo()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "cutItem"
            text: qsTr("剪切")
            enabled: !root.editor.readOnly && menu.selected && !root.hidden
            onTriggered: { menu.restore(); root.editor.cut() }
        }
        MenuItem {
            objectName: "copyItem"
            text: qsTr("复制")
            enabled: menu.selected && !root.hidden
            onTriggered: { menu.restore(); root.editor.copy() }
        }
        MenuItem {
            objectName: "pasteItem"
            text: qsTr("粘贴")
            enabled: !root.editor.readOnly && root.editor.canPaste
            onTriggered: { menu.restore(); root.editor.paste() }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "selectAllItem"
            text: qsTr("全选")
            enabled: root.editor.length > 0
            onTriggered: root.editor.selectAll()
        }
    }
}
