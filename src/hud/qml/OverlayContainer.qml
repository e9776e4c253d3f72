pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Hud

// A named overlay container laid over its host: while it exists it is registered under its
// name, and it draws the views that the manager sends there, by its configuration.
Item {
    id: container

    required property string containerName
    // Plain values; see ContainerQueueHandler.configuration. The HUD's by default.
    property var configuration: Hud.hudContainerConfiguration
    readonly property alias handler: queue
    readonly property hudLayout layout: queue.layout
    readonly property bool stacking: layout.displayType === HudValue.Stacking
    readonly property bool horizontal: layout.displayType === HudValue.Horizontal

    clip: layout.clipped

    // The entries on screen now, in the order they entered (leaving ones excluded).
    function shownEntries() {
        const out = []
        if (stacking) {
            for (let i = 0; i < stackedViews.count; ++i) {
                const holder = stackedViews.itemAt(i)
                if (holder)
                    out.push(holder.entry)
            }
        } else {
            const children = list.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].entryKey !== undefined && !children[i].leaving)
                    out.push(children[i])
            }
        }
        out.sort((a, b) => Math.abs(a.stackOrder) - Math.abs(b.stackOrder))
        return out
    }

    ContainerQueueHandler {
        id: queue
        containerName: container.containerName
        configuration: container.configuration
    }

    Component.onCompleted: {
        queue.connect()
        makeViews()
    }
    Component.onDestruction: queue.disconnect()

    // The views' files compile when the container first holds a view, not with the container:
    // the window's container exists from the start, and its first frame shows no view.
    property Component listedEntry: null
    property Component stackedEntry: null
    function makeViews() {
        if (listedEntry || queue.count === 0)
            return
        listedEntry = Qt.createComponent("ListedEntry.qml")
        stackedEntry = Qt.createComponent("StackedEntry.qml")
        if (listedEntry.status !== Component.Ready || stackedEntry.status !== Component.Ready)
            console.error("the container's views did not load:", listedEntry.errorString(), stackedEntry.errorString())
        listBackground.setSource("ListBackground.qml", { container: container })
    }
    Connections {
        target: queue
        function onCountChanged() { container.makeViews() }
    }
    function measureListLater() { list.measureLater() }

    // Rows and columns: one background for the container, shown while views are.
    Loader {
        id: listBackground
        anchors.fill: parent
        z: 1
    }

    ListView {
        id: list
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false

        readonly property real availableWidth: Math.max(0, container.width - container.layout.insetLeft - container.layout.insetRight)
        readonly property real availableHeight: Math.max(0, container.height - container.layout.insetTop - container.layout.insetBottom)

        z: 2
        visible: !container.stacking
        model: container.stacking ? null : queue
        interactive: false
        orientation: container.horizontal ? ListView.Horizontal : ListView.Vertical
        verticalLayoutDirection: !container.horizontal && container.layout.reversed ? ListView.BottomToTop : ListView.TopToBottom
        layoutDirection: container.horizontal && container.layout.reversed ? Qt.RightToLeft : Qt.LeftToRight
        spacing: container.layout.spacing
        // The widest (or tallest) entry sets the column's width (or the row's height). Entries
        // report changes; measuring in a binding would loop through the list's own layout.
        property real crossExtent: 0
        function measure() {
            let extent = 0
            const children = contentItem.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].entryKey !== undefined)
                    extent = Math.max(extent, container.horizontal ? children[i].height : children[i].width)
            }
            crossExtent = extent
        }
        // Once in the next turn, however many entries changed in this one.
        function measureLater() { remeasure.start() }
        Timer { id: remeasure; interval: 0; onTriggered: list.measure() }
        width: Math.min(container.horizontal ? contentWidth : crossExtent, availableWidth)
        height: Math.min(container.horizontal ? crossExtent : contentHeight, availableHeight)
        x: container.layout.insetLeft + (availableWidth - width) * container.layout.horizontalPlacement
        y: container.layout.insetTop + (availableHeight - height) * container.layout.verticalPlacement

        displaced: Transition {
            NumberAnimation { properties: "x,y"; duration: 200; easing.type: Easing.InOutQuad }
        }

        delegate: container.listedEntry
    }

    // Stacking: every view framed to the whole container, each with its own background.
    Repeater {
        id: stackedViews
        model: container.stacking ? queue : null
        delegate: container.stackedEntry
    }
}
