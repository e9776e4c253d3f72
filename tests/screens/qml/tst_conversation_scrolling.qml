import QtQuick
import QtQuick.Window
import QtTest
import Quillora.Foundation
import Quillora.Screens
import Quillora.ScreensTest

// The message list as a user scrolls it: an idle screen draws nothing, even with a long
// answer on it.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: screenComponent
        ChatListView { anchors.fill: parent }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "ConversationScrolling"
        when: windowShown

        property var screen

        function init() {
            failOnWarning(/.*/)
            Fixture.setFirstUseDone(true)
            Fixture.sendNowhere()
            GlobalKeys.showBotEditing = false
        }
        function cleanup() {
            if (screen && screen.vm)
                tryCompare(screen.vm, "busy", false)
        }

        function open(fields) {
            const id = Fixture.storeBot(fields || {})
            verify(id.length > 0)
            screen = createTemporaryObject(screenComponent, root, { botId: id })
            verify(screen.hasBot)
            waitForRendering(screen)
            return id
        }
        // What a change set going (a code block highlighted as it comes into sight) ends
        // within moments: half a second without a frame.
        function waitForQuiet() {
            for (let i = 0; i < 20; ++i) {
                Fixture.countFrames(root.Window.window)
                wait(500)
                if (Fixture.framesCounted() === 0)
                    return
            }
            fail("the screen kept drawing for 10 s")
        }
        // An answer of about 200 KB: paragraphs with a code block now and then.
        function longAnswer(paragraphs) {
            const parts = []
            for (let i = 0; i < paragraphs; ++i) {
                parts.push("第 " + i + " 段：" + "这一段回答说得很长，好让这一行在列表里非常高。".repeat(12))
                if (i % 20 === 19)
                    parts.push("```cpp\nint value" + i + " = " + i + ";\nreturn value" + i + ";\n```")
            }
            return parts.join("\n\n")
        }

        // The list's current row used to animate a highlight to that row's height at 400 px
        // a second: for a row this tall, a minute of frames with nothing changing.
        function test_idleScreenWithALongAnswerDrawsNothing_data() {
            return [
                { tag: "long answer first", pairs: [{ user: "讲一个很长的故事", gpt: longAnswer(250) },
                                                     { user: "再来", gpt: "好的" }] },
                { tag: "long answer alone", pairs: [{ user: "讲一个很长的故事", gpt: longAnswer(250) }] },
            ]
        }
        function test_idleScreenWithALongAnswerDrawsNothing(data) {
            open({ pairs: data.pairs })
            const answer = screen.list.itemAtIndex(0)
            verify(!answer || answer.height > 10000 || data.pairs.length > 1)
            // Scrolled once to the top and back, as a reader does.
            screen.list.positionViewAtBeginning()
            waitForRendering(screen)
            screen.list.positionViewAtEnd()
            waitForRendering(screen)
            waitForQuiet()
            Fixture.countFrames(root.Window.window)
            wait(5000)
            compare(Fixture.framesCounted(), 0)
            Fixture.countFrames(null)
        }
    }
}
