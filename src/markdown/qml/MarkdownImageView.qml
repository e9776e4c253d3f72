import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quillora.Ui
import Quillora.Markdown

// A picture of an answer, fetched lazily under the app's image policy (https and data: only,
// a byte cap, a decoding limit). It fills a 4:3 frame with rounded corners; until it has
// loaded a grey ground shows a spinner, and a failure says why in red.
Item {
    id: image

    property string url
    property string alt
    property real maxWidth: 320
    property real textSize: MarkdownTheme.bodySize
    readonly property alias status: picture.status
    readonly property alias imageSize: picture.imageSize
    readonly property alias dragHandler: dragOut
    readonly property alias errorString: picture.errorString
    readonly property string failureText: qsTr("无法加载图像:%1").arg(picture.errorString)

    // Dragged out of the answer, a loaded picture goes as a PNG file; one not loaded carries
    // nothing.
    property url dragFile
    function prepareDrag() {
        dragFile = picture.fileForDrag()
    }

    objectName: "image"
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: String(image.dragFile).length > 0 ? { "text/uri-list": String(image.dragFile) } : {}
    width: Math.min(320, maxWidth)
    height: width * 3 / 4
    Accessible.role: Accessible.Graphic
    Accessible.name: alt

    DropShadow {
        anchors.fill: picture
        source: picture
        visible: picture.status === RemoteImage.Ready
        radius: 8
        samples: 17
        verticalOffset: 8
        color: Qt.rgba(0, 0, 0, 0.33)
        opacity: picture.opacity
    }

    Rectangle {
        anchors.fill: parent
        visible: picture.status !== RemoteImage.Ready
        radius: 8
        color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.2)

        BusyIndicator {
            anchors.centerIn: parent
            running: picture.status === RemoteImage.Loading
            visible: running
        }
        Row {
            objectName: "failure"
            visible: picture.status === RemoteImage.Error
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 6
            Image {
                id: cross
                source: "qrc:/quillora/icons/xmark-circle.svg"
                sourceSize.width: Math.round(image.textSize * 1.2)
                sourceSize.height: Math.round(image.textSize * 1.2)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "failureText"
                width: parent.width - cross.width - parent.spacing
                text: image.failureText
                color: Theme.systemRed
                font.family: Theme.fontFamily
                font.pixelSize: image.textSize * 0.85
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
            }
        }
    }

    DragHandler {
        id: dragOut
        objectName: "dragOut"
        target: null
        enabled: picture.status === RemoteImage.Ready
        onActiveChanged: {
            if (active)
                image.prepareDrag()
            image.Drag.active = active
        }
    }

    RemoteImage {
        id: picture
        anchors.fill: parent
        radius: 8
        url: image.url
        opacity: status === RemoteImage.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 250 }
        }
    }
}
