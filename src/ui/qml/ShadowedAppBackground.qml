import QtQuick
import Qt5Compat.GraphicalEffects
import Quillora.Ui

// The application background filling its container, casting a shadow upwards (blur 15,
// offset −10) of the given opacity; content is centred on it.
Item {
    id: root
    property real shadowOpacity: 0.05
    default property alias content: holder.data

    Rectangle {
        id: fill
        anchors.fill: parent
        color: Theme.appBkgColor
        visible: false
    }
    DropShadow {
        anchors.fill: fill
        source: fill
        radius: 15
        samples: 31
        verticalOffset: -10
        color: Qt.rgba(0, 0, 0, root.shadowOpacity)
    }
    Item {
        id: holder
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
