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
        sourceComponent: SharingsPicker {
            isPresented: root.showShare
            sharingItems: [root.shareContent]
            onDismissed: root.dismissed()
        }
    }
}
