import QtQuick

// Fades both horizontal ends of what lies under it into `color`, over `fadeWidth` each.
Item {
    id: root
    property color color: "white"
    property real fadeWidth: 30
    readonly property real stripWidth: Math.min(fadeWidth, width)

    Rectangle {
        width: root.stripWidth
        height: root.height
        visible: width > 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.color }
            GradientStop { position: 1; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
        }
    }
    Rectangle {
        x: root.width - width
        width: root.stripWidth
        height: root.height
        visible: width > 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0) }
            GradientStop { position: 1; color: root.color }
        }
    }
}
