import QtQuick
import Qt5Compat.GraphicalEffects

// Clips its content to a rounded rectangle (anti-aliased); the content stays interactive.
// The software renderer has no shader effects: there the content is left unclipped, so
// fills inside give themselves the radius too.
Item {
    id: root
    property real radius: 0
    readonly property bool masking: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root.masking
        layer.effect: OpacityMask {
            maskSource: mask
        }
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        visible: false
        antialiasing: true
    }
}
