import QtQuick
import QtTest
import Quillora.Library
import Quillora.LibraryTest
import Quillora.Ui
import Quillora.Window

// The prompt courses: two cards in their order, each opening its own course page in the
// detail column.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: tutorialComponent
        TutorialView { anchors.fill: parent }
    }

    TestCase {
        name: "Tutorial"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            LibraryFixture.setDark(false)
            ThreeStore.detailID = undefined
        }
        function open() {
            const screen = createTemporaryObject(tutorialComponent, root, { page: Pages.tutorial() })
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function test_eachCardOpensItsCourse_data() {
            return [
                { tag: "Learn Prompting", index: 0, color: Theme.paletteAt(6),
                  url: "https://learnprompting.org/zh-Hans/docs/intro" },
                { tag: "Prompt Engineering Guide", index: 1, color: Theme.paletteAt(10),
                  url: "https://www.promptingguide.ai/zh" },
            ]
        }
        function test_eachCardOpensItsCourse(data) {
            const screen = open()
            compare(screen.list.count, 2)
            const card = findChild(screen, "courseCard" + data.index)
            compare(card.mainTitle, data.tag)
            compare(card.color, data.color)
            mouseClick(card)
            compare(ThreeStore.detailID.kind, Pages.TutorialWebView)
            compare(ThreeStore.detailID.url, data.url)
        }

        function test_theLastTapDecides() {
            const screen = open()
            mouseClick(findChild(screen, "courseCard0"))
            mouseClick(findChild(screen, "courseCard1"))
            compare(ThreeStore.detailID.url, "https://www.promptingguide.ai/zh")
            mouseClick(findChild(screen, "courseCard1"))
            compare(ThreeStore.detailID.url, "https://www.promptingguide.ai/zh")
        }

        function test_palette() {
            compare(Theme.paletteAt(6), Qt.rgba(92 / 255, 55 / 255, 170 / 255, 1))
            compare(Theme.paletteAt(10), Qt.rgba(11 / 255, 179 / 255, 203 / 255, 1))
        }

        function test_descriptionsStopAtFourLines() {
            const screen = open()
            screen.anchors.fill = undefined
            screen.width = 300
            waitForRendering(screen)
            const description = findChild(findChild(screen, "courseCard0"), "courseDescription")
            compare(description.lineCount, 4)
            verify(description.truncated)
        }

        function test_screenshots_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_screenshots(data) {
            LibraryFixture.setDark(data.dark)
            const screen = open()
            // The list fades in.
            tryCompare(screen.list, "opacity", 1)
            waitForRendering(screen)
            grabImage(root).save(LibraryFixture.screenshotPath("tutorial"))
        }
    }
}
