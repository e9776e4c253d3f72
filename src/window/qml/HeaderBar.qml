import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The title bar over a column.
Rectangle {
    id: bar

    property string title
    // Room kept at the left for a control the bar holds (the sidebar's toggle).
    property real leadingWidth: 0

    implicitHeight: 44
    color: Theme.chatListBkgColor

    Label {
        objectName: "headerTitle"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16 + bar.leadingWidth
        anchors.rightMargin: 16
        text: bar.title
        elide: Text.ElideRight
        color: Theme.systemLabel
        font.family: Theme.fontFamily
        font.pixelSize: 17
        font.bold: true
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)
    }
}
