pragma ComponentBehavior: Bound
import QtQuick

// A soft shadow around a rounded rectangle: place it over the shape with anchors.fill and it
// reaches glowRadius beyond it, fading as the square of the distance. Drawn as rings a pixel
// apart, each a rounded rectangle, which the window draws with the shaders its other rounded
// rectangles use: a shader of its own had to be compiled before the first frame could show.
// The software renderer, the fallback where there is no GL, gets none: it never drew the glow.
Item {
    id: glow

    property real glowRadius: 10
    property real cornerRadius: glowRadius
    property color color: Qt.rgba(0, 0, 0, 0.33)

    // The glow's opacity at `d` from the shape.
    function strength(d) {
        const t = Math.min(Math.max(d / Math.max(glow.glowRadius, 0.001), 0), 1)
        return glow.color.a * (1 - t) * (1 - t)
    }
    // Ring k reaches k + 1 out and covers every ring inside it: over the pixels between two
    // rings the stack shows the glow's strength at their middle.
    function ringOpacity(k) {
        return 1 - (1 - strength(k + 0.5)) / (1 - strength(k + 1.5))
    }

    anchors.margins: -glowRadius

    Repeater {
        // None made for the software renderer (known by the time the window's content is made).
        model: GraphicsInfo.api === GraphicsInfo.Software ? 0 : Math.ceil(glow.glowRadius)
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: glow.glowRadius - index - 1
            radius: Math.max(glow.cornerRadius - glow.glowRadius, 0) + index + 1
            color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, glow.ringOpacity(index))
        }
    }
}
