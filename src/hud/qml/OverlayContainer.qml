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

    Component.onCompleted: queue.connect()
    Component.onDestruction: queue.disconnect()

    // Rows and columns: one background for the container, shown while views are.
    ContainerBackground {
        anchors.fill: parent
        z: 1
        visible: !container.stacking && container.layout.backgroundStyle.kind !== HudValue.NoBackground
        style: container.layout.backgroundStyle
        fades: container.layout.backgroundTransition === HudValue.Opacity
        shown: queue.count > 0
        tapEnabled: container.layout.tapToDismiss
        onTapped: queue.dismissShowingFromBackground()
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

        delegate: ContainerEntry {
            id: listed
            // The entry holds its place in the view until its exit has run: the view's own
            // remove transition is skipped for a row removed among others.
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
            onWidthChanged: list.measureLater()
            onHeightChanged: list.measureLater()
            Component.onCompleted: list.measureLater()
            Component.onDestruction: list.measureLater()
            handler: queue
            containerName: container.containerName
            containerItem: container
            // Children of a column are centred across it, those of a row along it.
            // The list places entries along its axis and overrides these there.
            x: container.horizontal ? 0 : (list.width - width) / 2
            y: container.horizontal ? (list.height - height) / 2 : 0
        }
    }

    // Stacking: every view framed to the whole container, each with its own background.
    Repeater {
        id: stackedViews
        model: container.stacking ? queue : null
        delegate: Item {
            id: stacked

            required property hudBackground backgroundStyle
            required property int backgroundTransition
            required property bool tapToDismiss
            required property real stackOrder
            required property int itemAlignment
            required property var entryKey
            required property var model
            readonly property alias entry: stackedEntry

            parent: container
            anchors.fill: parent
            z: 3 + stackOrder

            ContainerBackground {
                anchors.fill: parent
                style: stacked.backgroundStyle
                fades: stacked.backgroundTransition === HudValue.Opacity
                shown: true
                tapEnabled: stacked.tapToDismiss
                onTapped: queue.dismissEntry(stacked.entryKey)
            }

            Item {
                id: frame
                anchors.fill: parent
                anchors.leftMargin: container.layout.insetLeft
                anchors.rightMargin: container.layout.insetRight
                anchors.topMargin: container.layout.insetTop
                anchors.bottomMargin: container.layout.insetBottom

                ContainerEntry {
                    id: stackedEntry
                    model: stacked.model
                    handler: queue
                    containerName: container.containerName
                    containerItem: container
                    x: (stacked.itemAlignment & Qt.AlignRight) ? frame.width - width
                       : (stacked.itemAlignment & Qt.AlignHCenter) ? (frame.width - width) / 2 : 0
                    y: (stacked.itemAlignment & Qt.AlignBottom) ? frame.height - height
                       : (stacked.itemAlignment & Qt.AlignVCenter) ? (frame.height - height) / 2 : 0
                }
            }
        }
    }
}
