import QtQuick

// A card with a front and a back face that turns half a turn about its vertical axis while
// `flipped` holds, its size moving from fromFrame to toFrame. `number` (0 front, 1 back) is
// what an animation moves; the caller chooses the animation (flipDuration, none by default).
Item {
    id: root

    property bool flipped: false
    property Component frontView
    property Component backView
    property size fromFrame: Qt.size(100, 150)
    property size toFrame: Qt.size(300, 450)
    property real frontCornerRadius: 10
    property int flipDuration: 0
    property real number: flipped ? 1 : 0
    Behavior on number {
        enabled: root.flipDuration > 0
        NumberAnimation { duration: root.flipDuration; easing.type: Easing.InOutQuad }
    }

    readonly property real cardWidth: (toFrame.width - fromFrame.width) * number + fromFrame.width
    readonly property real cardHeight: (toFrame.height - fromFrame.height) * number + fromFrame.height
    readonly property bool frontOnTop: number <= 0.5
    readonly property real cornerRadius: flipped ? 14 : frontCornerRadius
    property alias card: card

    implicitWidth: cardWidth
    implicitHeight: cardHeight

    RoundedClip {
        id: card
        anchors.centerIn: parent
        radius: root.cornerRadius
        width: root.cardWidth
        height: root.cardHeight
        transform: Rotation {
            origin.x: card.width / 2
            origin.y: card.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: 180 * root.number
        }
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: "white"
        }
        Loader {
            id: back
            anchors.fill: parent
            sourceComponent: root.backView
            z: 0
            transform: Rotation {
                origin.x: back.width / 2
                origin.y: back.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: 180
            }
        }
        Loader {
            id: front
            anchors.fill: parent
            sourceComponent: root.frontView
            z: root.frontOnTop ? 1 : -1
        }
    }
}
