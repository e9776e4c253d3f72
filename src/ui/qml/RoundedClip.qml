pragma ComponentBehavior: Bound
import QtQuick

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
        layer.effect: ShaderEffect {
            readonly property size size: Qt.size(width, height)
            readonly property real radius: root.radius
            fragmentShader: "qrc:/quillora/shaders/rounded_clip.frag.qsb"
        }
    }
}
