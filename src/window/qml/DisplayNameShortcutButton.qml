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

    // Made from its file with what it requires, then bound here: what a Loader makes sees
    // none of this file's ids.
    Loader {
        id: loader
        active: root.label.length > 0
        Component.onCompleted: setSource("KeyboardShortcutButton.qml", { key: root.key, subject: root.subject })
        onLoaded: {
            const button = loader.item as KeyboardShortcutButton
            button.key = Qt.binding(() => root.key)
            button.keyText = Qt.binding(() => root.keyText)
            button.modifiers = Qt.binding(() => root.modifiers)
            button.subject = Qt.binding(() => root.subject)
            button.text = Qt.binding(() => root.label)
        }
    }
}
