import QtQuick
import Quillora.Screens

// The screen with its upload layer fed by a stand-in progress (a real upload needs the
// product's image host).
Item {
    id: scene
    required property string botId
    property real progress: 0.4
    property var images: []

    ChatListView {
        anchors.fill: parent
        botId: scene.botId
    }
    UploadOverlay {
        anchors.fill: parent
        vm: QtObject {
            property var uploadImageProgress: scene.progress
            property var inputImageURLs: scene.images
        }
    }
}
