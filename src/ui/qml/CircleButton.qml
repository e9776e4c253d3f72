import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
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
    // Return and Enter press it too, as Space does, while it has the keys.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.name: toolTipText
    // Through the templates' type, which is what the tip attaches to: named through the style,
    // its file compiled with the window's first frame, though no tip shows before a hover.
    T.ToolTip.visible: hovered && toolTipText.length > 0
    T.ToolTip.text: toolTipText

    // Around a disc of the brand's colour, a ring of the text's.
    background: FocusMark {
        target: root
        radius: width / 2
        border.color: Theme.systemLabel
    }
    contentItem: Item {
        SoftGlow {
            anchors.fill: parent
            visible: !root.isHoving
            glowRadius: 10
            cornerRadius: width / 2 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.33)
        }
        // Round of itself, so only the caller's content needs the cut.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.bkgColor
        }
        RoundedClip {
            id: turning
            objectName: "circleButtonClip"
            anchors.fill: parent
            // Content that stays inside the circle is drawn straight away: the cut is a layer,
            // a render pass of its own with its own shaders, which the window's first frame
            // would wait for.
            radius: root.faceInsideCircle ? 0 : width / 2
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
    // Whether every corner of the content's bounds lies within the circle.
    readonly property bool faceInsideCircle: {
        const bounds = face.childrenRect
        const r = face.width / 2
        const cy = face.height / 2
        const dx = Math.max(Math.abs(bounds.x - r), Math.abs(bounds.x + bounds.width - r))
        const dy = Math.max(Math.abs(bounds.y - cy), Math.abs(bounds.y + bounds.height - cy))
        return dx * dx + dy * dy <= r * r
    }
    onIsLoadingChanged: if (!isLoading) turning.rotation = 0
}
