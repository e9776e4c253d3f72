import QtQuick
import QtQuick.Window
import QtTest
import Quillora.Screens
import Quillora.KeptTest

// The conversation screen while an answer streams: quitting keeps the exchange with its cancel
// mark, and a conversation left and opened again shows its answer still arriving.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: screenComponent
        ChatListView { anchors.fill: parent }
    }

    TestCase {
        name: "ExchangeKept"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            root.Window.window.requestActivate()
            tryCompare(root.Window.window, "active", true)
            Fixture.setFirstUseDone(true)
        }

        function named(item, name, found, seen) {
            found = found || []
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            for (const list of [item.children, item.data, item.contentData, item.flickableData]) {
                if (!list)
                    continue
                for (let i = 0; i < list.length; ++i)
                    named(list[i], name, found, seen)
            }
            return found
        }
        function shown(screen, name) {
            return named(screen, name).filter(item => item.visible).length > 0
        }
        function open(id) {
            const screen = createTemporaryObject(screenComponent, root, { botId: id })
            verify(screen.controller.hasBot)
            waitForRendering(screen)
            return screen
        }
        function send(screen, text) {
            const editor = screen.inputBar.editor
            editor.forceActiveFocus()
            editor.text = text
            editor.cursorPosition = editor.length
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "busy", true)
        }
        function answerOf(screen, i) {
            return screen.vm.messages.get(i).responseText
        }

        function test_quitMidAnswerKeepsItWithItsMark() {
            const id = Fixture.storeBot({ title: "退出时" })
            verify(Fixture.streamNext(["半个", "回答"], 0, true))
            let screen = open(id)
            send(screen, "tell me")
            tryVerify(() => answerOf(screen, 0) === "半个回答")
            verify(shown(screen, "stopButton"))

            Fixture.quit()
            screen.destroy()
            wait(0)
            compare(Fixture.reopenedPairs(id),
                    [{ user: "tell me", gpt: "半个回答", error: "回复取消", success: false }])

            // Reopened, the screen shows the question, the partial answer and its mark.
            screen = open(id)
            compare(screen.list.count, 1)
            screen.list.forceLayout()
            const row = screen.list.itemAtIndex(0)
            verify(row)
            const visible = name => named(row, name).filter(item => item.visible).map(item => item.text)
            compare(visible("answerText"), ["半个回答"])
            compare(visible("errorText"), ["**Error:** 回复取消"])
            verify(shown(screen, "sendButton"))
            verify(!shown(screen, "stopButton"))
        }

        function test_leaveAndComeBackMidAnswer() {
            const id = Fixture.storeBot({ title: "慢的对话" })
            const other = Fixture.storeBot({ title: "另一个" })
            verify(Fixture.streamNext(["先说", "一半，", "再说完。"], 400, false))
            const screen = open(id)
            send(screen, "first")
            tryVerify(() => answerOf(screen, 0) === "先说")

            screen.botId = other
            compare(screen.controller.title, "另一个")
            compare(screen.list.count, 0)
            verify(!shown(screen, "stopButton"))

            // Back while the answer still arrives: the row is live and can be stopped.
            screen.botId = id
            compare(screen.list.count, 1)
            compare(screen.vm.messages.get(0).sendText, "first")
            verify(screen.vm.messages.get(0).isInteractingWithChatGPT)
            verify(answerOf(screen, 0).length > 0)
            tryVerify(() => shown(screen, "stopButton"))
            tryCompare(screen.vm, "busy", false, 5000)
            compare(answerOf(screen, 0), "先说一半，再说完。")
            tryVerify(() => shown(screen, "sendButton"))

            // The next message comes after it, on screen and in the store.
            verify(Fixture.streamNext(["好"], 0, false))
            send(screen, "second")
            tryCompare(screen.vm, "busy", false)
            compare(screen.list.count, 2)
            compare(Fixture.reopenedPairs(id),
                    [{ user: "first", gpt: "先说一半，再说完。", error: undefined, success: true },
                     { user: "second", gpt: "好", error: undefined, success: true }])
        }
    }
}
