import QtQuick
import Quillora.Ui

// A rounded label that runs one action on a tap and another on a 1-s press. The label
// follows its text and colour (bindings, not seeded once).
Item {
    id: root

    property string text
    property color bkgcolor: Theme.brandOrange
    property int fontSize: 14
    property int fontWeight: Font.Medium
    signal tapAction()
    signal longPressAction()

    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        id: face
        anchors.fill: parent
        radius: Math.min(15, height / 2)
        color: root.bkgcolor
        scale: gesture.isLongPressing ? 0.95 : 1
        Behavior on scale {
            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: root.text
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: root.fontSize
            font.weight: root.fontWeight
        }
    }
    TapAndLongPress {
        id: gesture
        anchors.fill: parent
        onTapped: root.tapAction()
        onLongPressed: root.longPressAction()
    }
    readonly property real pressedScale: face.scale
}
