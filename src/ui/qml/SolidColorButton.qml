import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A text button on a solid rounded background (radius 6 unless given another, insets 7 and
// 12), in the UI font at 15 unless given another font.
AbstractButton {
    id: root

    property color textColor: "white"
    property color bkgColor: Theme.brandOrange
    property bool shouldDisabled: false
    property real radius: 6
    signal tapAction()

    enabled: !shouldDisabled
    font.family: Theme.fontFamily
    font.pixelSize: 15
    padding: 0
    Accessible.name: text
    // Return and Enter answer with the button that has the keys, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: null
    contentItem: RoundedBackground {
        color: root.bkgColor
        radius: root.radius
        opacity: root.enabled ? (root.down ? 0.8 : 1) : 0.5
        Label {
            text: root.text
            textFormat: Text.PlainText
            color: root.textColor
            font: root.font
        }
    }
    onClicked: tapAction()
}
