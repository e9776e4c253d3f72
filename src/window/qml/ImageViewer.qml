import QtQuick
import QtQuick.Controls
import Quillora.Foundation
import Quillora.Ui

// The picture of GlobalKeys.viewerImage over the window while GlobalKeys.showImageViewer is
// set; a click or Escape closes it.
Popup {
    id: viewer

    required property url imageUrl

    visible: GlobalKeys.showImageViewer
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 24
    onClosed: GlobalKeys.showImageViewer = false

    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.82) }

    contentItem: Image {
        objectName: "viewerImage"
        source: viewer.imageUrl
        fillMode: Image.PreserveAspectFit
        asynchronous: false
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("图片")

        MouseArea {
            anchors.fill: parent
            onClicked: GlobalKeys.showImageViewer = false
        }
    }
}
