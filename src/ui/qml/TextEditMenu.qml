import QtQuick

// The edit menu of a text field or editor, as the desktop's own fields have: a right click
// opens it, and so do the menu key and Shift+F10 at the cursor. It works on the selection the
// field had when it opened, since the field may drop its selection as the menu takes the focus.
// A password field's text is neither cut nor copied.
Item {
    id: root

    // A TextField, TextArea, TextInput or TextEdit, the menu made as its child; untyped, as
    // they share their editing functions but no type that declares them.
    required property var editor
    // Made, and compiled, on the first right click: most fields never open it, and some show in
    // the window's first frame, which then compiles no menu. (A TextEditMenuPopup.)
    property var menu: null
    readonly property bool hidden: editor.echoMode !== undefined && editor.echoMode !== TextInput.Normal

    anchors.fill: parent

    function open(x, y) {
        if (!menu)
            menu = Qt.createComponent("TextEditMenuPopup.qml").createObject(root, {editor: root.editor})
        menu.hidden = hidden
        menu.selectionStart = editor.selectionStart
        menu.selectionEnd = editor.selectionEnd
        menu.popup(root, x, y)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point, button) => root.open(point.position.x, point.position.y)
    }

    Shortcut {
        sequences: ["Menu", "Shift+F10"]
        enabled: root.editor.activeFocus
        onActivated: {
            const cursor = root.editor.cursorRectangle
            const at = root.mapFromItem(root.editor, cursor.x, cursor.y + cursor.height)
            root.open(at.x, at.y)
        }
    }
}
