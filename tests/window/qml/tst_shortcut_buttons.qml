import QtQuick
import QtTest
import Quillora.Window

// The two shortcut buttons over a key channel: a click and the shortcut each send the key once.
Item {
    id: host
    width: 400
    height: 300

    KeyInputSubjectWrapper { id: channel }
    SignalSpy { id: sent; target: channel; signalName: "objectWillChange" }

    Component {
        id: named
        DisplayNameShortcutButton { subject: channel }
    }
    Component {
        id: general
        KeyboardShortcutButton { subject: channel; text: "发送" }
    }

    TestCase {
        name: "ShortcutButtons"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            sent.clear()
        }

        function test_namedKeys_data() {
            return [
                { tag: "escape", key: Qt.Key_Escape, text: "", label: "Escape" },
                { tag: "page up", key: Qt.Key_PageUp, text: "", label: "Page up" },
                { tag: "down arrow", key: Qt.Key_Down, text: "", label: "Down arrow" },
                { tag: "delete forward", key: Qt.Key_Delete, text: "", label: "Delete forward" },
                { tag: "plain letter", key: Qt.Key_A, text: "a", label: "" },
            ]
        }
        function test_namedKeys(data) {
            const view = createTemporaryObject(named, host, { key: data.key, keyText: data.text })
            compare(view.label, data.label)
            compare(view.visible, data.label.length > 0)
            if (data.label.length === 0) {
                compare(view.button, null)
                compare(view.width, 0)
                return
            }
            compare(view.button.text, data.label)
            mouseClick(view.button)
            compare(sent.count, 1)
        }

        // The shortcut is the key with the given modifiers, and only that.
        function test_shortcutWithModifiers() {
            const view = createTemporaryObject(named, host, { key: Qt.Key_Escape, modifiers: Qt.ControlModifier })
            compare(view.button.sequence, "Ctrl+Esc")
            keyClick(Qt.Key_Escape)
            compare(sent.count, 0)
            keyClick(Qt.Key_Escape, Qt.ControlModifier)
            compare(sent.count, 1)
        }

        // The general builder takes any key and the caller's label.
        function test_generalButton() {
            const button = createTemporaryObject(general, host, { key: Qt.Key_R, keyText: "r", modifiers: Qt.AltModifier })
            compare(button.text, "发送")
            mouseClick(button)
            compare(sent.count, 1)
            keyClick(Qt.Key_R, Qt.AltModifier)
            compare(sent.count, 2)
            button.enabled = false
            keyClick(Qt.Key_R, Qt.AltModifier)
            compare(sent.count, 2)
        }
    }
}
