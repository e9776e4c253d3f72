import QtQuick

// The banner's card in one shader: the slate-to-navy blend, the picture over it and the round
// corners. Cut out by a layer, the card drew its blend, picture and texts into a texture of
// their own first, each with shaders of their own, all before the window's first frame.
ShaderEffect {
    id: fill

    // An Image: the shader reads its texture, laid where the image would show it.
    required property Image mark
    property real radius: 10
    property color startColor
    property color endColor
    readonly property size size: Qt.size(width, height)
    readonly property rect markRect: Qt.rect(
        mark.x + (mark.width - mark.paintedWidth) / 2, mark.y + (mark.height - mark.paintedHeight) / 2,
        mark.paintedWidth, mark.paintedHeight)
    readonly property real markOpacity: mark.opacity

    fragmentShader: "qrc:/quillora/shaders/banner_fill.frag.qsb"
}
