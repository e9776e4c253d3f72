import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Ui

Item {
    id: root
    width: 1000
    height: 940

    Loader {
        id: loader
        anchors.fill: parent
        source: testDataFolder + "/ButtonsGallery.qml"
    }

    // A round button around a white square of `side`, `offset` right of its centre.
    Component {
        id: circleAround
        CircleButton {
            id: made
            property real side: 30
            property real offset: 0
            Rectangle {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: made.offset
                width: made.side
                height: made.side
                color: "white"
            }
        }
    }

    TestCase {
        name: "Buttons"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() { failOnWarning(/.*/) }

        function test_circleButton() {
            mouseMove(g.circle, 30, 30)
            tryCompare(g.circle, "isHoving", true)
            compare(g.circle.Accessible.name, "导出图片")
            // Its tip, the style's, made as the pointer first comes over a button.
            tryCompare(g.circle.ToolTip.toolTip, "visible", true)
            compare(g.circle.ToolTip.toolTip.text, "导出图片")
            mouseClick(g.circle)
            compare(g.circleTaps, 1)
            mouseMove(g, 990, 930)
            tryCompare(g.circle, "isHoving", false)
        }

        function named(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = named(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // The content is cut to the circle (a layer of its own) only where it reaches past it.
        function test_circleButtonCutsOnlyWhatReachesPast_data() {
            return [
                { tag: "a square well inside", side: 30, offset: 0, cut: false },
                { tag: "a square whose corners touch", side: 42, offset: 0, cut: false },
                { tag: "a square whose corners pass", side: 44, offset: 0, cut: true },
                { tag: "a small square off at the edge", side: 30, offset: 14, cut: true },
                { tag: "a picture filling the button", side: 60, offset: 0, cut: true },
            ]
        }
        function test_circleButtonCutsOnlyWhatReachesPast(data) {
            const button = createTemporaryObject(circleAround, root, { side: data.side, offset: data.offset })
            waitForRendering(button)
            const clip = named(button, "circleButtonClip")
            compare(clip.radius, data.cut ? 30 : 0)
            // It follows the content as it changes.
            button.side = 30
            button.offset = 0
            compare(clip.radius, 0)
        }

        function test_solidColorButton() {
            mouseClick(g.solid)
            compare(g.solidTaps, 1)
            verify(!g.disabledSolid.enabled)
            verify(!g.containerSolid.enabled)
            compare(g.containerSolid.shouldDisabled, false)
        }

        function test_roundedBackgroundSizes() {
            compare(g.insideBackground.width, 124)
            compare(g.insideBackground.height, 34)
            compare(g.outsideBackground.width, 100)
            compare(g.outsideBackground.height, 20)
        }

        function test_scaleButton() {
            const label = g.scaleButton.contentItem.children[0]
            mousePress(g.scaleButton)
            tryCompare(label, "scale", 0.8)
            mouseRelease(g.scaleButton)
            tryCompare(label, "scale", 1)
        }

        // A button's ring marks where the keyboard is: none after a click, one after Tab.
        function test_focusRingOnlyFromTheKeyboard_data() {
            return [
                { tag: "circle button", button: g.circle },
                { tag: "scale button", button: g.scaleButton },
            ]
        }
        function test_focusRingOnlyFromTheKeyboard(data) {
            const button = data.button
            mouseClick(button)
            verify(button.activeFocus)
            verify(!button.background.visible, "ring after a click")
            g.forceActiveFocus()
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.background.visible, "no ring after Tab")
            mouseClick(button)
        }

        // Reached by Tab, the round button is pressed by Return and Enter as by Space, as the
        // window's other buttons and rows are (the new-chat button is one).
        function test_circleButtonTakesReturnAndEnter_data() {
            return [
                { tag: "Space", key: Qt.Key_Space },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }
        function test_circleButtonTakesReturnAndEnter(data) {
            const taps = g.circleTaps
            g.circle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(g.circleTaps, taps + 1)
        }

        function test_hexInQml() {
            compare(Theme.hexString(Theme.fromHex("80FF0000")), "80FF0000")
            compare(Theme.hexString(Theme.paletteAt(19)), "FF8D29")
            compare(Theme.palette.length, 18)
        }
    }
}
