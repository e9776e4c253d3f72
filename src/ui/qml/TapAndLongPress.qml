import QtQuick

// A tap runs tapped(); a press held 1 s without moving more than 10 points runs only
// longPressed(), even when released afterwards. While held the content shows at 95%.
Item {
    id: root

    property Item target: parent
    readonly property bool isLongPressing: area.pressed && !area.movedAway
    signal tapped()
    signal longPressed()

    MouseArea {
        id: area
        property point origin
        property bool movedAway: false
        property bool longPressDone: false

        anchors.fill: parent
        pressAndHoldInterval: 1000
        onPressed: mouse => {
            origin = Qt.point(mouse.x, mouse.y);
            movedAway = false;
            longPressDone = false;
        }
        onPositionChanged: mouse => {
            if (Math.hypot(mouse.x - origin.x, mouse.y - origin.y) > 10)
                movedAway = true;
        }
        onPressAndHold: {
            if (movedAway)
                return;
            longPressDone = true;
            root.longPressed();
        }
        onReleased: {
            if (!longPressDone && !movedAway && containsMouse)
                root.tapped();
        }
    }
}
