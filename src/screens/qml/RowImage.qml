import QtQuick
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// One picture of a row: loaded only from where a row may load it, a grey placeholder until
// then, a badge saying what kind of address it is. A tap opens the viewer only once the
// picture is there.
Item {
    id: root

    required property string address
    property bool fromUser: false
    readonly property alias image: picture
    readonly property bool loaded: picture.status === Image.Ready

    // The width of the column the picture sits in: it is drawn no wider, so nothing is cut at
    // the window's edge.
    property real maxWidth: 500
    // No larger than it is, no wider than 500 or the column, no taller than 550, in proportion.
    readonly property real fit: Math.min(1, Math.min(500, Math.max(1, maxWidth)) / Math.max(1, picture.implicitWidth),
                                         550 / Math.max(1, picture.implicitHeight))

    implicitWidth: loaded ? picture.implicitWidth * fit : Math.min(120, maxWidth)
    implicitHeight: loaded ? picture.implicitHeight * fit : 90

    Rectangle {
        anchors.fill: parent
        visible: !root.loaded
        color: Qt.rgba(0.56, 0.56, 0.58, 0.4)
    }
    Image {
        id: picture
        anchors.fill: parent
        source: RowImages.source(root.address, root.fromUser)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: true
        opacity: root.loaded ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }
    Text {
        objectName: "imageBadge"
        x: 8; y: 8
        leftPadding: 5; rightPadding: 5; topPadding: 3; bottomPadding: 3
        text: RowImages.badge(root.address)
        font.family: Theme.fontFamily
        font.pixelSize: 9
        font.bold: true
        color: "black"
        Rectangle { z: -1; anchors.fill: parent; radius: 8; color: "white" }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: root.loaded ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.openViewer()
    }

    function openViewer() {
        if (!loaded)
            return false;
        return picture.grabToImage(result => {
            GlobalKeys.viewerImage = result.image;
            GlobalKeys.showImageViewer = true;
        }, Qt.size(picture.sourceSize.width, picture.sourceSize.height));
    }
}
