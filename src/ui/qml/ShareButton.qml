import QtQuick
import Quillora.Ui

// The sharing picker for one optional item: nothing at all without an item, even while
// `showShare` holds.
Item {
    id: root

    property var shareContent: undefined
    property bool showShare: false
    readonly property bool hasContent: shareContent !== undefined && shareContent !== null && String(shareContent).length > 0
    readonly property Item picker: loader.item as Item
    signal dismissed()

    visible: hasContent
    implicitWidth: 0
    implicitHeight: 0

    Loader {
        id: loader
        active: root.hasContent
        sourceComponent: SharingsPicker {}
        // Bound from here: what a Loader makes sees none of this file's ids.
        onLoaded: {
            const picker = loader.item as SharingsPicker
            picker.isPresented = Qt.binding(() => root.showShare)
            picker.sharingItems = Qt.binding(() => [root.shareContent])
            picker.dismissed.connect(root.dismissed)
        }
    }
}
