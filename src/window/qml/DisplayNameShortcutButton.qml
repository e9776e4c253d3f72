import QtQuick
import Quillora.Window

// The shortcut button of a named key, labelled with its description ("Escape", "Down
// arrow"); nothing at all for any other key.
Item {
    id: root

    required property int key
    property string keyText: ""
    property int modifiers: Qt.NoModifier
    required property KeyInputSubjectWrapper subject
    readonly property string label: subject ? subject.namedDescription(key, keyText) : ""
    readonly property Item button: loader.item as Item

    implicitWidth: root.button ? root.button.implicitWidth : 0
    implicitHeight: root.button ? root.button.implicitHeight : 0
    visible: label.length > 0

    Loader {
        id: loader
        active: root.label.length > 0
        sourceComponent: KeyboardShortcutButton {
            key: root.key
            keyText: root.keyText
            modifiers: root.modifiers
            subject: root.subject
            text: root.label
        }
    }
}
