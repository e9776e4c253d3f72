import QtQuick
import Quillora.Ui

// The selected row's background: the accent-tinted material while selected, nothing otherwise.
Item {
    property bool selected: false
    Rectangle {
        anchors.fill: parent
        visible: parent.selected
        radius: 6
        color: Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, Theme.dark ? 0.35 : 0.22)
    }
}
