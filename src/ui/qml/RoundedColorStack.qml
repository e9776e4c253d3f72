import QtQuick

// The colour, then the content padded by the insets, clipped to corners of radius 6.
Item {
    id: root

    property color color: "transparent"
    property int alignment: Qt.AlignCenter
    property real topInset: 0
    property real leadingInset: 0
    property real bottomInset: 0
    property real trailingInset: 0
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + leadingInset + trailingInset
    implicitHeight: holder.childrenRect.height + topInset + bottomInset
    RoundedClip {
        anchors.fill: parent
        radius: 6
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: root.color
        }
    }
    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
        x: (root.alignment & Qt.AlignLeft) ? root.leadingInset
           : (root.alignment & Qt.AlignRight) ? root.width - width - root.trailingInset
           : (root.width - width + root.leadingInset - root.trailingInset) / 2
        y: (root.alignment & Qt.AlignTop) ? root.topInset
           : (root.alignment & Qt.AlignBottom) ? root.height - height - root.bottomInset
           : (root.height - height + root.topInset - root.bottomInset) / 2
    }
}
