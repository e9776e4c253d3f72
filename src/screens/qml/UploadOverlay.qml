import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Screens

// While a picture is prepared and uploaded: the picture over a dark layer and the progress.
Rectangle {
    id: root

    required property var vm
    readonly property var progress: vm ? vm.uploadImageProgress : undefined
    readonly property var images: vm ? vm.inputImageURLs : []

    visible: progress !== undefined && progress !== null
    color: Qt.rgba(0, 0, 0, 0.9)

    // The layer takes every click while it shows.
    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 400)
        spacing: 16

        RoundedClip {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.images.length > 0
            width: preview.paintedWidth > 0 ? preview.paintedWidth : 300
            height: preview.paintedHeight > 0 ? preview.paintedHeight : 200
            radius: 12
            Image {
                id: preview
                objectName: "pendingImage"
                width: 300
                height: 380
                anchors.centerIn: parent
                source: root.images.length > 0 ? root.images[0] : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                opacity: status === Image.Ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
            }
        }
        // Drawn for the dark layer: the done part bright, the rest a dim track (the style's
        // own colours read the other way round here).
        ProgressBar {
            id: bar
            objectName: "uploadProgress"
            width: parent.width
            from: 0
            to: 1
            value: root.visible ? root.progress : 0
            background: Rectangle {
                objectName: "uploadTrack"
                implicitWidth: 200
                implicitHeight: 6
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            contentItem: Item {
                implicitWidth: 200
                implicitHeight: 6
                Rectangle {
                    objectName: "uploadDone"
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: "white"
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("图片转码中...")
            font.family: Theme.fontFamily
            font.pixelSize: 18
            color: "white"
        }
    }
}
