import QtQuick

// A soft shadow around a rounded rectangle: place it over the shape with anchors.fill and it
// reaches glowRadius beyond it.
ShaderEffect {
    property real glowRadius: 10
    property real cornerRadius: glowRadius
    property color color: Qt.rgba(0, 0, 0, 0.33)
    readonly property size size: Qt.size(width, height)

    anchors.margins: -glowRadius
    fragmentShader: "qrc:/quillora/shaders/soft_glow.frag.qsb"
}
