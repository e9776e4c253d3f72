import QtQuick
import Qt5Compat.GraphicalEffects

// Content clipped to rounded corners, outlined (the line centred on the edge, so half of it
// lies outside) and shadowed below (black 0.3, blur 20, offset 6).
Item {
    id: root
    property color outlineColor: "white"
    property real radius: 10
    property real lineWidth: 1
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Rectangle {
        id: shadowShape
        anchors.fill: parent
        radius: root.radius
        visible: false
    }
    DropShadow {
        anchors.fill: shadowShape
        source: shadowShape
        radius: 20
        samples: 41
        verticalOffset: 6
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    RoundedClip {
        anchors.fill: parent
        radius: root.radius
        Item {
            id: holder
            anchors.fill: parent
        }
    }
    Rectangle {
        x: -root.lineWidth / 2
        y: -root.lineWidth / 2
        width: root.width + root.lineWidth
        height: root.height + root.lineWidth
        radius: root.radius + root.lineWidth / 2
        color: "transparent"
        border.color: root.outlineColor
        border.width: root.lineWidth
    }
}
