import QtQuick
import Quillora.Ui

// Its content padded 3 above and below and 5 beside, on a rounded chip of `color`: 10 wider
// and 6 taller than the content, the chip exactly behind it.
Item {
    id: root
    property color color: Theme.brandOrange
    property real radius: 6
    default property alias content: holder.data
    // The chip itself, for what must cover the padding as well (a tap area).
    readonly property alias chip: chip

    implicitWidth: holder.childrenRect.width + 10
    implicitHeight: holder.childrenRect.height + 6

    Rectangle {
        id: chip
        objectName: "chip"
        anchors.fill: parent
        radius: root.radius
        color: root.color
    }
    Item {
        id: holder
        x: 5
        y: 3
        width: root.width - 10
        height: root.height - 6
    }
}
