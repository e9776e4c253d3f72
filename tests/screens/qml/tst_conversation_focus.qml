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
