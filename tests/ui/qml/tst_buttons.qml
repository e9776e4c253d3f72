import QtQuick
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

    TestCase {
        name: "Buttons"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() { failOnWarning(/.*/) }

        function test_circleButton() {
            mouseMove(g.circle, 30, 30)
            tryCompare(g.circle, "isHoving", true)
            compare(g.circle.Accessible.name, "导出图片")
            mouseClick(g.circle)
            compare(g.circleTaps, 1)
            mouseMove(g, 990, 930)
            tryCompare(g.circle, "isHoving", false)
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

        function test_hexInQml() {
            compare(Theme.hexString(Theme.fromHex("80FF0000")), "80FF0000")
            compare(Theme.hexString(Theme.paletteAt(19)), "FF8D29")
            compare(Theme.palette.length, 18)
        }
    }
}
