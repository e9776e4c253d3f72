import QtQuick
import QtQuick.Controls
import Quillora.Foundation
import Quillora.Ui

// The picture of GlobalKeys.viewerImage over the window while GlobalKeys.showImageViewer is
// set; a click or Escape closes it. The picture shows at its own size, or smaller to fit the
// window, never blown up until the user zooms in with the wheel (or the keys + and -).
Popup {
    id: viewer

    required property url imageUrl
    // The zoom over the first, fitted size; 1 is that size.
    property real zoom: 1
    readonly property real fitScale: picture.implicitWidth > 0 && picture.implicitHeight > 0
        ? Math.min(1, stage.width / picture.implicitWidth, stage.height / picture.implicitHeight) : 1
    readonly property real shownScale: fitScale * zoom
    readonly property real maximumScale: 8

    function zoomBy(factor) {
        zoom = Math.max(1, Math.min(maximumScale / Math.max(fitScale, 0.0001), zoom * factor))
    }

    visible: GlobalKeys.showImageViewer
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 24
    onAboutToShow: zoom = 1
    onClosed: GlobalKeys.showImageViewer = false

    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.82) }

    contentItem: Item {
        id: stage
        clip: true
        focus: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) {
                viewer.zoomBy(1.25)
                event.accepted = true
            } else if (event.key === Qt.Key_Minus) {
                viewer.zoomBy(0.8)
                event.accepted = true
            }
        }

        Image {
            id: picture
            objectName: "viewerImage"
            source: viewer.imageUrl
            width: implicitWidth * viewer.shownScale
            height: implicitHeight * viewer.shownScale
            // Centred while it fits; zoomed past the window, dragged to see the rest.
            x: (stage.width - width) / 2 + drag.offset.x
            y: (stage.height - height) / 2 + drag.offset.y
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            asynchronous: false
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("图片")
        }

        MouseArea {
            anchors.fill: parent
            onClicked: GlobalKeys.showImageViewer = false
        }
        WheelHandler {
            onWheel: event => viewer.zoomBy(Math.pow(1.2, event.angleDelta.y / 120))
        }
        DragHandler {
            id: drag
            target: null
            enabled: picture.width > stage.width || picture.height > stage.height
            property point offset: Qt.point(0, 0)
            property point start
            onActiveChanged: if (active) start = offset
            onTranslationChanged: if (active) offset = Qt.point(start.x + translation.x, start.y + translation.y)
        }
    }
    onZoomChanged: if (zoom === 1) drag.offset = Qt.point(0, 0)
}
