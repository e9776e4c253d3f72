import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The desktop's sharing services for a list of items (texts, or file URLs), shown while
// `isPresented`. The first item is shared through the chosen service. The caller owns the
// flag: the picker reports its closing by dismissed() and the caller sets it back.
Item {
    id: root

    property bool isPresented: false
    property var sharingItems: []
    readonly property alias menu: menu
    signal dismissed()
    signal shared(int service, bool sent)

    readonly property string firstItem: sharingItems && sharingItems.length > 0 ? String(sharingItems[0]) : ""
    readonly property bool isFile: firstItem.startsWith("file:")

    implicitWidth: 0
    implicitHeight: 0

    // Shown in a later turn, after the caller's change is done, at the picker's bottom edge.
    onIsPresentedChanged: if (isPresented) later.start()
    Component.onCompleted: if (isPresented) later.start()
    Timer { id: later; interval: 0; onTriggered: root.show() }

    function show() {
        if (root.isPresented && !menu.opened)
            menu.popup(root, 0, root.height)
    }

    ShareMenu {
        id: menu
        text: root.isFile ? "" : root.firstItem
        file: root.isFile ? root.firstItem : ""
        onShared: (service, sent) => root.shared(service, sent)
        onClosed: root.dismissed()
    }
}
