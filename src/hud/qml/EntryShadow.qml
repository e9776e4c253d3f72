import QtQuick
import Qt5Compat.GraphicalEffects
import Quillora.Hud

// The drop shadow of a shown view. A file of its own, made only once a view with a shadow
// shows: the effects module brings Qt's shader compiler (7 MiB) with it.
DropShadow {
    property hudShadow shadow

    anchors.fill: parent
    transparentBorder: true
    color: shadow.color
    radius: shadow.radius
    samples: Math.min(64, Math.round(shadow.radius) * 2 + 1)
    horizontalOffset: shadow.x
    verticalOffset: shadow.y
}
