import QtQuick

// A badge dot with a white ring centred on its outline; in a frame that is not square the
// circles take the shorter side.
Item {
    id: root

    property color dotColor: "#EF3A3A"
    property size dotFrame: Qt.size(10, 10)
    property real borderWidth: 2
    readonly property real diameter: Math.min(dotFrame.width, dotFrame.height)

    implicitWidth: dotFrame.width
    implicitHeight: dotFrame.height

    Rectangle {
        anchors.centerIn: parent
        width: root.diameter
        height: root.diameter
        radius: width / 2
        color: root.dotColor
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.diameter + root.borderWidth
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "white"
        border.width: root.borderWidth
    }
}
