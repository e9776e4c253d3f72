import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Quillora.Foundation
import Quillora.Screens
import Quillora.ScreensTest

// The message list as a user scrolls it: it follows a streaming answer only while the user is
// at its end; the wheel, Home, End, PageUp, PageDown and the scroll bar reach both ends; an
// idle screen draws nothing, even with a long answer on it.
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
            verify(screen.controller.hasBot)
            waitForRendering(screen)
            return id
        }
        // What a change set going (a code block highlighted as it comes into sight) ends
        // within moments: half a second without a frame.
        function waitForQuiet(seconds) {
            for (let i = 0; i < (seconds || 10) * 2; ++i) {
                Fixture.countFrames(root.Window.window)
                wait(500)
                if (Fixture.framesCounted() === 0)
                    return
            }
            fail("the screen kept drawing for " + (seconds || 10) + " s")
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

        // Answers of different lengths, every seventh one long.
        function conversation(exchanges) {
            const pairs = []
            for (let i = 0; i < exchanges; ++i) {
                const big = i % 7 === 3
                pairs.push({ user: "问题 " + i, gpt: "第 " + i + " 个回答，" + "说得长一些。".repeat(big ? 300 : 10 + i % 7) })
            }
            return pairs
        }
        function typeAndSend(text) {
            const editor = screen.inputBar.editor
            editor.forceActiveFocus()
            Fixture.commit(text)
            keyClick(Qt.Key_Return)
        }
        function lastAnswer() {
            return screen.vm.messages.get(screen.list.count - 1).responseText
        }
        // The last row's bottom is the list's bottom.
        function showsTheEnd() {
            const list = screen.list
            const last = list.itemAtIndex(list.count - 1)
            return !!last && Math.abs(last.mapToItem(list, 0, last.height).y - list.height) < 1
        }
        function paragraphs(n) {
            const out = []
            for (let i = 0; i < n; ++i)
                out.push("第 " + i + " 段，说得长一些，好让这一行在列表里一直长高。\n\n")
            return out
        }

        // Three notches of the wheel, or the bar's handle pulled up a little; and back down
        // to the end the same way.
        function scrollUp(by) {
            const list = screen.list
            if (by === "wheel") {
                for (let i = 0; i < 3; ++i)
                    mouseWheel(list, list.width / 2, list.height / 2, 0, 120)
                return
            }
            const bar = list.ScrollBar.vertical
            const handle = bar.height * (bar.position + bar.size / 2)
            mousePress(bar, bar.width / 2, handle)
            mouseMove(bar, bar.width / 2, handle - 30)
            mouseMove(bar, bar.width / 2, handle - 60)
            mouseRelease(bar, bar.width / 2, handle - 60)
        }
        function scrollToTheEnd(by) {
            const list = screen.list
            if (by === "wheel") {
                for (let i = 0; i < 100 && !list.following; ++i)
                    mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
                return
            }
            const bar = list.ScrollBar.vertical
            const handle = bar.height * (bar.position + bar.size / 2)
            mousePress(bar, bar.width / 2, handle)
            mouseMove(bar, bar.width / 2, (handle + bar.height) / 2)
            mouseMove(bar, bar.width / 2, bar.height + 20)
            mouseRelease(bar, bar.width / 2, bar.height + 20)
        }

        function test_scrolledAwayMidStreamStaysPut_data() {
            return [
                { tag: "wheel, light", by: "wheel", dark: false, picture: true },
                { tag: "wheel, dark", by: "wheel", dark: true, picture: true },
                { tag: "scroll bar", by: "bar", dark: false, picture: false },
            ]
        }
        function test_scrolledAwayMidStreamStaysPut(data) {
            Fixture.setDark(data.dark)
            open({ pairs: conversation(6) })
            verify(Fixture.serveAnswer(paragraphs(400), 25, false))
            typeAndSend("讲一个很长的故事")
            const list = screen.list
            tryVerify(() => lastAnswer().indexOf("第 30 段") >= 0, 10000)
            tryVerify(showsTheEnd)

            // The list stays where the user put it while the answer grows.
            scrollUp(data.by)
            const y = list.contentY
            verify(!showsTheEnd())
            const grown = lastAnswer().length
            tryVerify(() => lastAnswer().length > grown + 300, 10000)
            wait(100)
            // Rows above may settle by a fraction of a pixel; a snap back would be hundreds.
            fuzzyCompare(list.contentY, y, 1)
            verify(!showsTheEnd())
            if (data.picture)
                verify(Fixture.saveWindow(screen, "conversation-streaming-scrolled-away"))
            Fixture.setDark(false)

            // Back at the end (the answer has grown meanwhile), it follows again.
            scrollToTheEnd(data.by)
            verify(showsTheEnd())
            const again = lastAnswer().length
            tryVerify(() => lastAnswer().length > again + 300, 10000)
            tryVerify(showsTheEnd)
            screen.vm.stop()
        }

        // Rows above the last one change height while the list follows its end (the column
        // narrows or widens, so their text wraps anew; the last exchange is short and keeps its
        // height, and so does the list): the end stays in view, in the frame that shows the new
        // heights.
        function test_rowsAboveTheLastKeepTheEndInView_data() {
            return [
                { tag: "the column narrows", width: 900 },
                { tag: "the column widens", width: 1000, from: 900 },
            ]
        }
        function test_rowsAboveTheLastKeepTheEndInView(data) {
            const pairs = conversation(12)
            pairs.push({ user: "讲长一点", gpt: "说得长一些，好让它换行。".repeat(60) })
            pairs.push({ user: "好", gpt: "好的" })
            open({ pairs: pairs })
            screen.anchors.fill = undefined
            screen.height = root.height
            screen.width = data.from || root.width
            waitForRendering(screen)
            tryVerify(showsTheEnd)
            const list = screen.list
            const rowHeight = at => list.itemAtIndex(list.count - at).height
            const lastHeight = rowHeight(1)
            const aboveHeight = rowHeight(2)
            const listHeight = list.height

            screen.width = data.width
            waitForRendering(screen)
            compare(list.height, listHeight)
            verify(rowHeight(2) !== aboveHeight, "the row above was laid out anew")
            compare(rowHeight(1), lastHeight)
            verify(showsTheEnd(), "the last row's bottom is the list's bottom")
            verify(screen.list.following)
        }

        // A very long answer: its question's 复制 lies above the view when it opens at the end,
        // the answer's own below it when it is read from the top. Tab to it brings it, ring and
        // all, into view.
        function test_tabScrollsTheStopIntoView_data() {
            return [
                { tag: "the question's 复制 above the view", from: "end", nth: 1 },
                { tag: "the answer's 复制 below the view", from: "top", nth: 2 },
            ]
        }
        function test_tabScrollsTheStopIntoView(data) {
            open({ pairs: [{ user: "问题", gpt: longAnswer(60) }] })
            const list = screen.list
            const editor = screen.inputBar.editor
            tryVerify(() => editor.activeFocus)
            if (data.from === "top")
                screen.showFirstRow()
            verify(list.contentHeight > list.height * 3)
            let stop = null
            let seen = 0
            for (let i = 0; i < 40 && !stop; ++i) {
                keyClick(Qt.Key_Tab)
                const item = root.Window.window.activeFocusItem
                if (item && item.objectName === "copyChipKey" && ++seen === data.nth)
                    stop = item
            }
            verify(stop, "复制 is a Tab stop")
            const ring = Array.from(stop.children).find(c => c.objectName === "keyTapMark")
            verify(ring && ring.visible)
            const top = ring.mapToItem(list, 0, 0).y
            verify(top >= 0, "its ring's top shows: " + top)
            verify(top + ring.height <= list.height, "its ring's bottom shows: " + (top + ring.height))
        }

        function test_readerKeys_data() {
            return [
                { tag: "Home goes to the first message", from: "end", key: Qt.Key_Home, top: true, end: false },
                { tag: "End goes to the last one", from: "top", key: Qt.Key_End, top: false, end: true },
                { tag: "PageUp goes a page up", from: "end", key: Qt.Key_PageUp, page: -1 },
                { tag: "PageDown goes a page down", from: "top", key: Qt.Key_PageDown, page: 1 },
            ]
        }
        function test_readerKeys(data) {
            open({ pairs: conversation(62) })
            const list = screen.list
            // The keys work wherever the focus is in the conversation, but the editor keeps
            // Home and End: a click into the list takes the focus from it.
            mouseClick(list, list.width / 2, 10)
            verify(!screen.inputBar.editor.activeFocus)
            if (data.from === "top")
                list.positionViewAtBeginning()
            const before = list.contentY
            keyClick(data.key)
            if (data.page !== undefined) {
                fuzzyCompare(list.contentY - before, data.page * list.height * 0.9, 2)
                return
            }
            // Rows made on the way settle their heights a frame later; the list keeps its end.
            tryCompare(list, "atYBeginning", data.top)
            if (data.top)
                verify(list.itemAtIndex(0) && list.itemAtIndex(0).y === list.contentY)
            tryVerify(() => showsTheEnd() === data.end)
        }

        function test_pageKeysFromTheEditor() {
            open({ pairs: conversation(62) })
            const list = screen.list
            tryVerify(() => screen.inputBar.editor.activeFocus)
            const before = list.contentY
            keyClick(Qt.Key_PageUp)
            fuzzyCompare(list.contentY - before, -list.height * 0.9, 2)
            keyClick(Qt.Key_PageDown)
            // Back down a page is back at the end, give or take the rows' settling heights.
            tryVerify(() => showsTheEnd() || Math.abs(list.contentY - before) < 2)
        }

        // The bar's handle pulled all the way down or up: row heights below or above are
        // estimates until made, and the drag still lands on the last row's bottom edge or the
        // first row's top edge.
        function dragBarTo(end) {
            const bar = screen.list.ScrollBar.vertical
            const handle = bar.height * (bar.position + bar.size / 2)
            const target = end === "bottom" ? bar.height + 20 : -20
            mousePress(bar, bar.width / 2, handle)
            for (let i = 1; i <= 8; ++i)
                mouseMove(bar, bar.width / 2, handle + (target - handle) * i / 8)
            mouseRelease(bar, bar.width / 2, target)
        }
        function showsTheStart() {
            const list = screen.list
            const first = list.itemAtIndex(0)
            return !!first && Math.abs(first.mapToItem(list, 0, 0).y) < 1
        }
        // Short rows first and very tall ones last, so every estimate is far off.
        function unevenConversation(exchanges) {
            const pairs = []
            for (let i = 0; i < exchanges; ++i) {
                const tall = i >= exchanges - 6 ? 200 + 40 * (i % 3) : (i % 9 === 4 ? 80 : 1)
                pairs.push({ user: "问题 " + i, gpt: "第 " + i + " 个回答。" + "说得长一些。".repeat(tall) })
            }
            return pairs
        }
        function test_scrollBarReachesBothEnds_data() {
            return [
                { tag: "bottom from the top", from: "top", to: "bottom" },
                { tag: "top from the end", from: "end", to: "top" },
                { tag: "bottom after a trip to the top", from: "trip", to: "bottom" },
            ]
        }
        function test_scrollBarReachesBothEnds(data) {
            open({ pairs: unevenConversation(60) })
            const list = screen.list
            tryVerify(showsTheEnd)
            if (data.from !== "end") {
                dragBarTo("top")
                tryVerify(showsTheStart)
            }
            if (data.from === "trip") {
                dragBarTo("bottom")
                tryVerify(showsTheEnd)
                dragBarTo("top")
                tryVerify(showsTheStart)
            }
            dragBarTo(data.to)
            // The rows made on the way settle their heights a frame later: the edge stays shown.
            if (data.to === "bottom") {
                tryVerify(showsTheEnd, 3000, "the last row's bottom edge is shown")
                verify(list.following)
                waitForRendering(screen)
                verify(showsTheEnd())
            } else {
                tryVerify(showsTheStart, 3000, "the first row's top edge is shown")
                verify(!list.following)
                waitForRendering(screen)
                verify(showsTheStart())
            }
        }

        // Answers that each hold a picture between two paragraphs.
        readonly property var pictureAddresses: [
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAKAAAABaAQMAAAAFCM8RAAAAA1BMVEX/pQDKkkGbAAAAF0lEQVQ4y2NgGAWjYBSMglEwCkYB9QEAB2IAAedl9QQAAAAASUVORK5CYII=",
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAFoAAACgAQMAAAC2b+k+AAAAA1BMVEUAgIBxQSaxAAAAGElEQVRIx2NgGAWjYBSMglEwCkbBKEAFAAggAAFViNSdAAAAAElFTkSuQmCC",
        ]
        function pictureConversation(exchanges) {
            const pairs = []
            for (let i = 0; i < exchanges; ++i) {
                pairs.push({ user: "画一张图 " + i,
                             gpt: "第 " + i + " 张图如下。" + "说得长一些。".repeat(i % 5 * 20)
                                  + "\n\n![图 " + i + "](" + pictureAddresses[i % 2] + ")\n\n图后的一段。" })
            }
            return pairs
        }
        // Rows with pictures made and let go of while the list scrolls, and a message added
        // while the pictures of the rows in sight still load: no warning on the way.
        function test_picturesComeAndGoWithoutWarnings_data() {
            return [
                { tag: "paging down from the top", how: "pages" },
                { tag: "wheel up from the end", how: "wheel" },
                { tag: "a message added while they load", how: "send" },
            ]
        }
        function test_picturesComeAndGoWithoutWarnings(data) {
            open({ pairs: pictureConversation(40) })
            const list = screen.list
            tryVerify(showsTheEnd)
            if (data.how === "pages") {
                screen.showFirstRow()
                for (let i = 0; i < 60 && !showsTheEnd(); ++i) {
                    screen.scrollBy(list.height * 0.9)
                    wait(0)
                }
                tryVerify(showsTheEnd)
            } else if (data.how === "wheel") {
                for (let i = 0; i < 200 && !list.atYBeginning; ++i)
                    mouseWheel(list, list.width / 2, list.height / 2, 0, 360)
                tryVerify(showsTheStart)
            } else {
                // Back to the top and at once down again with a new message, the pictures in
                // sight still loading.
                screen.showFirstRow()
                typeAndSend("再画一张")
                tryVerify(() => list.count === 41 && showsTheEnd())
                // The first exchange ends (sent nowhere) before the next can go.
                tryCompare(screen.vm, "busy", false)
                screen.showFirstRow()
                typeAndSend("还要一张")
                tryVerify(() => list.count === 42 && showsTheEnd())
                screen.showFirstRow()
                waitForRendering(screen)
            }
            let shown = 0
            for (let i = 0; i < list.count; ++i)
                shown += list.itemAtIndex(i) && findChild(list.itemAtIndex(i), "image") ? 1 : 0
            verify(shown > 0, "pictures are shown")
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
            // A text this long is parsed off the window's thread: its row grows once the parse
            // is back, on a busy machine after the first frame.
            tryVerify(() => {
                const answer = screen.list.itemAtIndex(0)
                return !answer || answer.height > 10000 || data.pairs.length > 1
            })
            // Scrolled once to the top and back, as a reader does.
            screen.list.positionViewAtBeginning()
            waitForRendering(screen)
            screen.list.positionViewAtEnd()
            waitForRendering(screen)
            // The editor has the focus: its cursor rests after its blinks. A blink comes every
            // half second, give or take a coarse timer's slack, so a quiet half second alone
            // does not show that they ended.
            verify(screen.inputBar.editor.activeFocus)
            const blink = findChild(screen.inputBar, "cursorBlink")
            verify(blink)
            tryCompare(blink, "running", false, 15000)
            waitForQuiet(15)
            Fixture.countFrames(root.Window.window)
            wait(5000)
            compare(Fixture.framesCounted(), 0)
            Fixture.countFrames(null)
        }
    }
}
