import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The screen of a page whose screen is not built yet: the page's title over the empty picture.
Item {
    id: placeholder

    required property var page

    Column {
        anchors.centerIn: parent
        spacing: 12

        OutOfBoxEmptyView {
            anchors.horizontalCenter: parent.horizontalCenter
            pictureHeight: 80
        }
        Label {
            objectName: "placeholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.page.title
            color: Theme.systemLabel
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }
}
