import QtQuick
import Quillora.Ui

// A small coloured label that reacts to a tap on its text; the colour reaches 3 beyond the
// text above and below and 5 beside it without enlarging the text's own size.
Text {
    id: root

    property color chipColor: Theme.brandOrange
    signal tapped()

    font.family: Theme.fontFamily
    font.pixelSize: 12
    color: "white"
    textFormat: Text.PlainText
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        z: -1
        x: -5
        y: -3
        width: parent.width + 10
        height: parent.height + 6
        radius: 6
        color: root.chipColor
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -3
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
