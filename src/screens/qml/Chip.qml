import QtQuick
import Quillora.Ui
import Quillora.Screens

// A small coloured label that reacts to a tap: the text on the kit's chip, which pads it 3
// above and below and 5 beside, so the colour lies inside the chip's own size.
ChipBackground {
    id: root

    property alias text: label.text
    property alias chipColor: root.color
    signal tapped()

    radius: 6
    color: Theme.brandOrange
    Accessible.role: Accessible.Button
    Accessible.name: text

    Text {
        id: label
        font.family: Theme.fontFamily
        font.pixelSize: 12
        color: "white"
        textFormat: Text.PlainText
    }
    MouseArea {
        // The whole chip takes the tap, padding included.
        parent: root.chip
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    KeyTap {
        objectName: root.objectName + "Key"
        parent: root.chip
        name: root.text
        onActivated: root.tapped()
    }
}
