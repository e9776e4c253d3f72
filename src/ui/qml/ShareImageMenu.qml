import QtQuick
import Quillora.Ui

// "分享" for a picture: the services the desktop offers for a file, the picture written as a
// PNG only once an entry is picked.
ShareMenu {
    id: root
    // A QImage (a snapshot of a view).
    property var image: null

    fileProvider: () => root.image ? SharingServices.imageFile(root.image) : ""
}
