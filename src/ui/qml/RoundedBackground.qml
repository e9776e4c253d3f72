import QtQuick

// A colour behind content with rounded corners. Inside (outside false): the content is
// padded by the insets and the whole is clipped to the rounded rectangle. Outside: the
// content keeps its size and the colour overhangs it by the insets.
Item {
    id: root

    property bool outside: false
    property color color: "transparent"
    property real radius: 6
    property real topInset: 7
    property real leadingInset: 12
    property real bottomInset: 7
    property real trailingInset: 12
    default property alias content: holder.data

    readonly property real contentWidth: holder.childrenRect.width
    readonly property real contentHeight: holder.childrenRect.height

    implicitWidth: outside ? contentWidth : contentWidth + leadingInset + trailingInset
    implicitHeight: outside ? contentHeight : contentHeight + topInset + bottomInset

    Rectangle {
        id: fill
        x: root.outside ? -root.leadingInset : 0
        y: root.outside ? -root.topInset : 0
        width: root.outside ? root.width + root.leadingInset + root.trailingInset : root.width
        height: root.outside ? root.height + root.topInset + root.bottomInset : root.height
        radius: root.radius
        color: root.color
        antialiasing: true
    }
    RoundedClip {
        anchors.fill: parent
        radius: root.outside ? 0 : root.radius
        Item {
            id: holder
            x: root.outside ? 0 : root.leadingInset
            y: root.outside ? 0 : root.topInset
            width: root.width - x - (root.outside ? 0 : root.trailingInset)
            height: root.height - y - (root.outside ? 0 : root.bottomInset)
        }
    }
}
