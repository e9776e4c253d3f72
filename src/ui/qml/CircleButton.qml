import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A round button around the caller's content: a shadow while the pointer is away, and the
// content turning once every 2 s while isLoading holds.
AbstractButton {
    id: root

    property color bkgColor: Theme.brandOrange
    property bool isLoading: false
    property string toolTipText: ""
    property real diameter: 60
    readonly property bool isHoving: hovered
    default property alias preview: face.data

    hoverEnabled: true
    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.name: toolTipText
    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.text: toolTipText

    // Around a disc of the brand's colour, a ring of the text's.
    background: FocusMark {
        target: root
        radius: width / 2
        border.color: Theme.systemLabel
    }
    contentItem: Item {
        Rectangle {
            id: disc
            anchors.fill: parent
            radius: width / 2
            color: root.bkgColor
            visible: false
        }
        SoftGlow {
            anchors.fill: disc
            visible: !root.isHoving
            glowRadius: 10
            cornerRadius: disc.radius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.33)
        }
        RoundedClip {
            id: turning
            anchors.fill: parent
            radius: width / 2
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: root.bkgColor
            }
            Item {
                id: face
                anchors.fill: parent
            }
            NumberAnimation on rotation {
                running: root.isLoading
                from: 0
                to: 360
                duration: 2000
                loops: Animation.Infinite
            }
        }
    }
    onIsLoadingChanged: if (!isLoading) turning.rotation = 0
}
