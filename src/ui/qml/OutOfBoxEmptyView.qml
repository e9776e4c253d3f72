import QtQuick

// The picture of an empty list, `height` tall, its own aspect ratio, shrinking to a narrower
// container; it grows in and shrinks out.
Item {
    id: root

    property real pictureHeight: 120
    implicitWidth: picture.implicitWidth > 0 ? picture.implicitWidth * pictureHeight / picture.implicitHeight : 0
    implicitHeight: pictureHeight
    height: pictureHeight

    Image {
        id: picture
        anchors.fill: parent
        source: "qrc:/quillora/icons/out-of-stock.svg"
        sourceSize.height: root.pictureHeight
        fillMode: Image.PreserveAspectFit
        // Decoded off the window's thread: it grows in from nothing anyway, and where it
        // stays hidden it holds up nothing.
        asynchronous: true
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        Accessible.ignored: true
    }
    Component.onCompleted: appear.start()
    NumberAnimation { id: appear; target: root; property: "scale"; from: 0; to: 1; duration: 250 }
}
