import QtQuick
import Qt5Compat.GraphicalEffects

// Blurs its content (radius 20) while `blurred` holds, easing in and out over 0.25 s.
Item {
    id: root
    property bool blurred: false
    readonly property real radius: blur.radius
    default property alias content: source.data

    implicitWidth: source.childrenRect.width
    implicitHeight: source.childrenRect.height

    Item {
        id: source
        anchors.fill: parent
        // Without shader effects (the software renderer) the content stays sharp.
        visible: blur.radius === 0 || GraphicsInfo.api === GraphicsInfo.Software
    }
    FastBlur {
        id: blur
        anchors.fill: parent
        source: source
        visible: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        radius: root.blurred ? 20 : 0
        transparentBorder: true
        Behavior on radius { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }
}
