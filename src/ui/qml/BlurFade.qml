import QtQuick
import Qt5Compat.GraphicalEffects

// Shows its content blurred (radius 50) and transparent while `active`, sharp and opaque
// otherwise, easing between the two. It starts active and turns inactive once made, so an
// inserted view comes in from blurred; setting `active` again lets it leave the same way.
Item {
    id: root
    property bool active: true
    property int duration: 350
    readonly property real radius: blur.radius
    default property alias content: source.data

    implicitWidth: source.childrenRect.width
    implicitHeight: source.childrenRect.height
    opacity: active ? 0 : 1

    Behavior on opacity { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
    Component.onCompleted: active = false

    Item {
        id: source
        anchors.fill: parent
        // Without shader effects (the software renderer) the content shows unblurred.
        visible: blur.radius === 0 || GraphicsInfo.api === GraphicsInfo.Software
    }
    FastBlur {
        id: blur
        anchors.fill: parent
        source: source
        visible: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        radius: root.active ? 50 : 0
        transparentBorder: true
        Behavior on radius { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
    }
}
