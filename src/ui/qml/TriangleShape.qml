import QtQuick
import QtQuick.Shapes

// An upward triangle filling its rectangle.
Shape {
    id: root
    property color color: "black"
    antialiasing: true
    ShapePath {
        fillColor: root.color
        strokeColor: "transparent"
        startX: root.width / 2
        startY: 0
        PathLine { x: 0; y: root.height }
        PathLine { x: root.width; y: root.height }
        PathLine { x: root.width / 2; y: 0 }
    }
}
