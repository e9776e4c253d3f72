import QtQuick

// Fills the item with two colours blended from start to end (points in the item), at any
// angle. A shader: the software renderer draws nothing of it.
ShaderEffect {
    property point start: Qt.point(0, 0)
    property point end: Qt.point(width, height)
    property color startColor
    property color endColor
    readonly property size size: Qt.size(width, height)

    fragmentShader: "qrc:/quillora/shaders/linear_gradient.frag.qsb"
}
