pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui

// Three dots lit one after another, a single dot moving left to right every 1.2 s. The cycle
// runs only while the view is on screen, and one animation drives it, so a second appearance
// starts the one cycle again rather than a second one on the same dots.
Item {
    id: root

    property bool animate: true
    readonly property alias cycle: cycle
    readonly property real dot1: c1.opacity
    readonly property real dot2: c2.opacity
    readonly property real dot3: c3.opacity

    implicitWidth: 60
    implicitHeight: 30

    component Dot: Rectangle {
        width: dots.side
        height: dots.side
        radius: dots.side / 2
        color: Qt.rgba(Theme.gray158.r, Theme.gray158.g, Theme.gray158.b, 0.5)
        opacity: 0
    }

    Row {
        id: dots
        anchors.centerIn: parent
        spacing: 8
        readonly property real side: Math.max(0, Math.min(root.height, (root.width - 2 * spacing) / 3))
        Dot { id: c1 }
        Dot { id: c2 }
        Dot { id: c3 }
    }

    SequentialAnimation {
        id: cycle
        loops: Animation.Infinite
        running: root.animate && root.visible && root.Window.window !== null
        ParallelAnimation {
            NumberAnimation { target: c1; property: "opacity"; to: 1; duration: 400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: c3; property: "opacity"; to: 0; duration: 400; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: c2; property: "opacity"; to: 1; duration: 400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: c1; property: "opacity"; to: 0; duration: 400; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: c2; property: "opacity"; to: 0; duration: 400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: c3; property: "opacity"; to: 1; duration: 400; easing.type: Easing.InOutQuad }
        }
        onRunningChanged: if (!running) { c1.opacity = 0; c2.opacity = 0; c3.opacity = 0 }
    }
}
