import QtQuick

// The logo tile: the logo fitted into its frame, keeping its aspect, growing in as it appears.
Item {
    id: root

    property url logo
    property size size: Qt.size(30, 24)

    implicitWidth: size.width
    implicitHeight: size.height
    width: size.width
    height: size.height

    Image {
        anchors.fill: parent
        source: root.logo
        sourceSize.width: Math.round(root.size.width)
        sourceSize.height: Math.round(root.size.height)
        fillMode: Image.PreserveAspectFit
        smooth: true
        scale: visible ? 1 : 0
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutBack } }
    }
}
