import QtQuick
import QtQuick.Controls
import Quillora.Window

// A button that sends its key into a key channel, from a click or from its keyboard shortcut
// (the key with `modifiers`). The label is the caller's `text`.
Button {
    id: root

    required property int key
    // The key's character for a printable key ("a"); special keys need none.
    property string keyText: ""
    property int modifiers: Qt.NoModifier
    required property KeyInputSubjectWrapper subject
    readonly property string sequence: subject ? subject.shortcutSequence(key, modifiers) : ""

    onClicked: root.send()

    function send() {
        if (root.subject)
            root.subject.sendKey(root.key, root.keyText)
    }

    Shortcut {
        sequences: [root.sequence]
        enabled: root.enabled && root.sequence.length > 0
        onActivated: root.send()
    }
}
