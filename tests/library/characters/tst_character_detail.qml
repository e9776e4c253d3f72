import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Library
import Quillora.LibraryTest
import Quillora.Ui
import Quillora.Window

// The character detail: its sections by what the robot has, the prompt card's colour, "复制"
// copying the prompt alone, and "开始聊天" announcing a chat with the robot each time.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: detailComponent
        CharactorDetailView { anchors.fill: parent }
    }

    TestCase {
        name: "CharacterDetail"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            LibraryFixture.setDark(false)
        }
        function open(fields) {
            const screen = createTemporaryObject(detailComponent, root, { page: LibraryFixture.robotPage(fields) })
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function test_sections_data() {
            return [
                { tag: "everything", fields: { emoji: "🪶", signature: "写诗的人", bkgColor: "5C37AA" },
                  emoji: true, signature: true, color: "#5c37aa" },
                { tag: "no emoji: the name alone", fields: { signature: "写诗的人" },
                  emoji: false, signature: true, color: "" },
                { tag: "empty signature: no description", fields: { emoji: "🪶", signature: "" },
                  emoji: true, signature: false, color: "" },
            ]
        }
        function test_sections(data) {
            const screen = open(data.fields)
            compare(findChild(screen, "detailName").text, "诗人")
            compare(findChild(screen, "detailEmoji").visible, data.emoji)
            compare(findChild(screen, "signatureHeader").visible, data.signature)
            compare(findChild(screen, "detailSignature").visible, data.signature)
            compare(findChild(screen, "promptText").text, "你是一位诗人")
            compare(findChild(screen, "promptCard").color, data.color === "" ? Theme.brandOrange : Qt.color(data.color))
        }

        // The robot's phrases, read-only; none, no section.
        function test_phrases_data() {
            return [
                { tag: "two phrases", words: [{ displayName: "开始", content: "写一首诗" }, { displayName: "继续", content: "再来一首" }],
                  rows: 2 },
                { tag: "first command only", firstCommand: "写一首关于秋天的诗", rows: 1 },
                { tag: "none", words: [], rows: 0 },
            ]
        }
        function test_phrases(data) {
            const fields = { firstCommand: data.firstCommand || "" }
            if (data.words !== undefined)
                fields.words = data.words
            const screen = open(fields)
            const section = findChild(screen, "phraseSection")
            compare(section.visible, data.rows > 0)
            compare(screen.detail.phrases.count, data.rows)
            compare(section.enableDelete, false)
            if (data.rows === 0)
                return
            const first = findChild(section, "phraseRow_0")
            verify(first)
            compare(findChild(first, "phraseTag").text, data.words ? data.words[0].displayName : "写一首...")
            compare(findChild(first, "phraseContent").enabled, false)
            compare(findChild(section, "addPhrase").visible, false)
        }

        function test_copyTakesThePromptAlone() {
            const screen = open({ prompt: "逐字\n复制的 Prompt" })
            LibraryFixture.setClipboard("之前的内容")
            mouseClick(findChild(screen, "copyButton"))
            compare(LibraryFixture.clipboard(), "逐字\n复制的 Prompt")
        }

        function test_startChatAnnouncesTheRobotEachTime() {
            const screen = open({ name: "翻译官", prompt: "你是翻译" })
            const posts = LibraryFixture.newChatPosts
            const button = findChild(screen, "startChatButton")
            mouseClick(button)
            mouseClick(button)
            tryCompare(LibraryFixture, "newChatPosts", posts + 2)
            compare(LibraryFixture.lastNewChatName, "翻译官")
            compare(LibraryFixture.lastNewChatPrompt, "你是翻译")
        }

        function test_screenshots_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_screenshots(data) {
            LibraryFixture.setDark(data.dark)
            const screen = open({ emoji: "🪶", signature: "用简洁的语言写出有画面感的诗句",
                                  prompt: "我想让你扮演一位诗人。你会创作出能唤起情感、触动人心的诗歌，题材不限，但要保证用词优美、意境深远。",
                                  firstCommand: "写一首关于秋天的诗" })
            grabImage(root).save(LibraryFixture.screenshotPath("character-detail"))
        }
    }
}
