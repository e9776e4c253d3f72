import QtQuick
import Qt5Compat.GraphicalEffects

// While `active` the content is blurred by `intensity`, transparent and drawn at `scale`
// about its centre; inactive it is plain. It starts active and turns inactive once made, so
// an inserted view comes in from a blurred, enlarged ghost. Blur and opacity ease over
// 0.9 s, the scale over `duration` (0.8 s).
Item {
    id: root
    property bool active: true
    property real intensity: 50
    property real activeScale: 1.4
    property int duration: 800
    readonly property real radius: blur.radius
    default property alias content: source.data

    implicitWidth: source.childrenRect.width
    implicitHeight: source.childrenRect.height
    opacity: active ? 0 : 1
    scale: active ? activeScale : 1
    transformOrigin: Item.Center

    Behavior on opacity { NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } }
    Behavior on scale { NumberAnimation { duration: root.duration; easing.type: Easing.InOutQuad } }
    Component.onCompleted: active = false

    Item {
        id: source
        anchors.fill: parent
        visible: blur.radius === 0 || GraphicsInfo.api === GraphicsInfo.Software
    }
    FastBlur {
        id: blur
        anchors.fill: parent
        source: source
        visible: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        radius: root.active ? root.intensity : 0
        transparentBorder: true
        Behavior on radius { NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } }
    }
}
