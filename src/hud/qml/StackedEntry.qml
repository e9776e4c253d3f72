import QtQuick
import Quillora.Hud

// A view of a stacking container, framed to the whole container with its own background.
Item {
    id: stacked

    required property hudBackground backgroundStyle
    required property int backgroundTransition
    required property bool tapToDismiss
    required property real stackOrder
    required property int itemAlignment
    required property var entryKey
    required property var model
    readonly property alias entry: stackedEntry
    // The container whose repeater made it, which it lies in.
    readonly property OverlayContainer container: parent as OverlayContainer

    anchors.fill: parent
    z: 3 + stackOrder

    ContainerBackground {
        anchors.fill: parent
        style: stacked.backgroundStyle
        fades: stacked.backgroundTransition === HudValue.Opacity
        shown: true
        tapEnabled: stacked.tapToDismiss
        onTapped: {
            if (stacked.container)
                stacked.container.handler.dismissEntry(stacked.entryKey)
        }
    }

    Item {
        id: frame
        anchors.fill: parent
        anchors.leftMargin: stacked.container ? stacked.container.layout.insetLeft : 0
        anchors.rightMargin: stacked.container ? stacked.container.layout.insetRight : 0
        anchors.topMargin: stacked.container ? stacked.container.layout.insetTop : 0
        anchors.bottomMargin: stacked.container ? stacked.container.layout.insetBottom : 0

        ContainerEntry {
            id: stackedEntry
            model: stacked.model
            handler: stacked.container ? stacked.container.handler : null
            containerName: stacked.container ? stacked.container.containerName : ""
            containerItem: stacked.container
            x: (stacked.itemAlignment & Qt.AlignRight) ? frame.width - width
               : (stacked.itemAlignment & Qt.AlignHCenter) ? (frame.width - width) / 2 : 0
            y: (stacked.itemAlignment & Qt.AlignBottom) ? frame.height - height
               : (stacked.itemAlignment & Qt.AlignVCenter) ? (frame.height - height) / 2 : 0
        }
    }
}
