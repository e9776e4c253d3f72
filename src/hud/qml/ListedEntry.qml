import QtQuick
import Quillora.Hud

// A view of a container that lays its views out in a row or a column: its entry in the list,
// holding its place until its exit has run.
ContainerEntry {
    id: listed

    // The list's container, which made the list.
    readonly property OverlayContainer container: ListView.view ? ListView.view.parent as OverlayContainer : null

    // The entry holds its place in the view until its exit has run: the view's own remove
    // transition is skipped for a row removed among others.
    ListView.onRemove: {
        leaving = true
        exit.duration = exitDuration
        exit.easing.type = easingType
        exitRun.start()
    }
    SequentialAnimation {
        id: exitRun
        PropertyAction { target: listed; property: "ListView.delayRemove"; value: true }
        NumberAnimation { id: exit; target: listed; property: "exitProgress"; to: 1 }
        PropertyAction { target: listed; property: "ListView.delayRemove"; value: false }
    }
    onWidthChanged: measureList()
    onHeightChanged: measureList()
    Component.onCompleted: measureList()
    Component.onDestruction: measureList()
    function measureList() {
        if (listed.container)
            listed.container.measureListLater()
    }
    handler: container ? container.handler : null
    containerName: container ? container.containerName : ""
    containerItem: container
    // Children of a column are centred across it, those of a row along it.
    // The list places entries along its axis and overrides these there.
    x: !container || container.horizontal ? 0 : (ListView.view.width - width) / 2
    y: container && container.horizontal ? (ListView.view.height - height) / 2 : 0
}
