import QtQuick
import QtQuick.Window
import QtTest
import Quillora.Foundation
import Quillora.Screens
import Quillora.ScreensTest

// Where the keyboard goes on the conversation screen: into the editor when a conversation
// opens, and it stays there after a send, so the next message can be typed at once.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: screenComponent
        ChatListView { anchors.fill: parent }
    }

    TestCase {
        name: "ConversationFocus"
        when: windowShown

        property var screen

        function init() {
            failOnWarning(/.*/)
            root.Window.window.requestActivate()
            tryCompare(root.Window.window, "active", true)
            Fixture.setFirstUseDone(true)
            Fixture.sendNowhere()
            GlobalKeys.showBotEditing = false
        }
        function cleanup() {
            if (screen && screen.vm)
                tryCompare(screen.vm, "busy", false)
        }

        function test_openingFocusesTheEditor_data() {
            return [
                { tag: "a new conversation", pairs: [], switchTo: false },
                { tag: "a conversation with messages", pairs: [{ user: "问", gpt: "答" }], switchTo: false },
                { tag: "another conversation in the same screen", pairs: [], switchTo: true },
            ]
        }
        function test_openingFocusesTheEditor(data) {
            const id = Fixture.storeBot({ pairs: data.pairs })
            screen = createTemporaryObject(screenComponent, root, { botId: id })
            tryVerify(() => screen.inputBar.editor.activeFocus)
            if (data.switchTo) {
                screen.controller.hideKeyboard()
                verify(!screen.inputBar.editor.activeFocus)
                screen.botId = Fixture.storeBot({ title: "另一个对话" })
                tryVerify(() => screen.inputBar.editor.activeFocus)
            }
            // Typed text goes into the conversation's input.
            keyClick(Qt.Key_A)
            compare(screen.vm.inputMessage, "a")
        }

        function test_returnConfirmsTheRename() {
            screen = createTemporaryObject(screenComponent, root, { botId: Fixture.storeBot({ title: "旧名" }) })
            // Made when it is first asked for, not with the screen.
            compare(findChild(screen, "renameDialog"), null)
            screen.header.renameRequested()
            const dialog = findChild(screen, "renameDialog")
            tryCompare(dialog, "opened", true)
            const field = findChild(dialog.contentItem, "renameField")
            tryVerify(() => field.activeFocus)
            field.selectAll()
            Fixture.commit("新名")
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(screen.controller.title, "新名")
        }

        // Tabbed to, each button of the screen's dialogs answers Return and Enter as Space.
        function test_dialogButtonsAnswerReturnAndEnter_data() {
            return [
                { tag: "rename OK, Return", dialog: "rename", button: "renameOk", key: Qt.Key_Return, title: "新名", rows: 1 },
                { tag: "rename OK, Enter", dialog: "rename", button: "renameOk", key: Qt.Key_Enter, title: "新名", rows: 1 },
                { tag: "rename cancel, Return", dialog: "rename", button: "renameCancel", key: Qt.Key_Return, title: "旧名", rows: 1 },
                { tag: "delete all, Return", dialog: "deleteAll", button: "confirmDelete", key: Qt.Key_Return, title: "旧名", rows: 0 },
                { tag: "delete all, Enter", dialog: "deleteAll", button: "confirmDelete", key: Qt.Key_Enter, title: "旧名", rows: 0 },
                { tag: "delete all cancel, Enter", dialog: "deleteAll", button: "cancelDelete", key: Qt.Key_Enter, title: "旧名", rows: 1 },
            ]
        }
        function test_dialogButtonsAnswerReturnAndEnter(data) {
            const id = Fixture.storeBot({ title: "旧名", pairs: [{ user: "问", gpt: "答" }] })
            screen = createTemporaryObject(screenComponent, root, { botId: id })
            tryVerify(() => screen.inputBar.editor.activeFocus)
            let dialog
            if (data.dialog === "rename") {
                screen.header.renameRequested()
                dialog = findChild(screen, "renameDialog")
                tryCompare(dialog, "opened", true)
                const field = findChild(dialog.contentItem, "renameField")
                tryVerify(() => field.activeFocus)
                field.selectAll()
                Fixture.commit("新名")
            } else {
                dialog = findChild(screen, "keyboardToolbar").deleteAlert
                dialog.open()
                tryCompare(dialog, "opened", true)
            }
            const button = findChild(dialog.footer, data.button)
            verify(button)
            for (let i = 0; i < 4 && !button.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(button.activeFocus)
            keyClick(data.key)
            tryCompare(dialog, "visible", false)
            compare(screen.controller.title, data.title)
            compare(screen.list.count, data.rows)
        }

        function test_typingAfterASendGoesIntoTheEditor() {
            screen = createTemporaryObject(screenComponent, root, { botId: Fixture.storeBot({}) })
            tryVerify(() => screen.inputBar.editor.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(screen.list.count, 1)
            tryCompare(screen.vm, "busy", false)
            keyClick(Qt.Key_B)
            compare(screen.vm.inputMessage, "b")
            // The send button does the same.
            mouseClick(findChild(screen, "sendButton"))
            compare(screen.list.count, 2)
            tryCompare(screen.vm, "busy", false)
            keyClick(Qt.Key_C)
            compare(screen.vm.inputMessage, "c")
        }
    }
}
