import QtQuick
import Quillora.Hud

// One shown view with its decorations: shadow, entry and exit transition, dismiss gesture,
// self-dismiss timer and the description of its container.
Item {
    id: entry

    // The row of the container's queue model.
    required property var model
    readonly property var entryKey: model.entryKey
    readonly property string viewId: model.viewId
    readonly property url source: model.source
    readonly property var component: model.component
    readonly property var viewProperties: model.viewProperties
    readonly property real enterDuration: model.enterDuration
    readonly property real exitDuration: model.exitDuration
    readonly property int easingType: model.easingType
    readonly property hudGesture gesture: model.gesture
    readonly property hudShadow shadow: model.shadow
    readonly property hudTransition transition: model.transition
    readonly property real autoDismissSeconds: model.autoDismissSeconds
    readonly property real stackOrder: model.stackOrder

    property ContainerQueueHandler handler
    property string containerName
    property Item containerItem
    // Read untyped: the container is an OverlayContainer, the type that makes the entries.
    function layoutOf(container) { return container.layout }
    function configurationOf(container) { return container.configuration }
    // Set when the entry's row has gone; its exit transition is running.
    property bool leaving: false
    // Driven by the list's remove transition.
    property real exitProgress: 0
    property real enterProgress: enterDuration > 0 ? 0 : 1
    readonly property real presence: enterProgress * (1 - exitProgress)
    readonly property Item view: loader.item as Item

    function dismiss() {
        if (handler)
            handler.dismissEntry(entryKey)
    }

    implicitWidth: view ? view.width : 0
    implicitHeight: view ? view.height : 0
    width: implicitWidth
    height: implicitHeight
    z: stackOrder

    opacity: transition.opacity ? presence : 1
    scale: transition.scale ? presence : 1
    transform: Translate {
        readonly property real travel: entry.containerItem ? entry.containerItem.height : entry.height
        x: entry.transition.move === HudValue.FromLeading ? -(1 - entry.presence) * entry.width
           : entry.transition.move === HudValue.FromTrailing ? (1 - entry.presence) * entry.width : 0
        y: entry.transition.move === HudValue.FromTop ? -(1 - entry.presence) * travel / 2
           : entry.transition.move === HudValue.FromBottom ? (1 - entry.presence) * travel / 2 : 0
    }

    NumberAnimation on enterProgress {
        running: entry.enterDuration > 0
        from: 0
        to: 1
        duration: entry.enterDuration
        easing.type: entry.easingType
    }

    ContainerEnvironment {
        id: environment
        hosted: true
        containerName: entry.containerName
        containerViewDisplayType: entry.containerItem ? entry.layoutOf(entry.containerItem).displayTypeName : "stacking"
        containerViewQueueType: entry.containerItem ? entry.configurationOf(entry.containerItem).queueType || "multiple" : "multiple"
        containerFrame: {
            const c = entry.containerItem
            if (!c)
                return Qt.rect(0, 0, 0, 0)
            // Reading the geometry makes the frame follow the container's moves and resizes.
            const geometry = [c.x, c.y, c.width, c.height]
            const origin = c.mapToGlobal(0, 0)
            return Qt.rect(origin.x, origin.y, geometry[2], geometry[3])
        }
        onDismissRequested: entry.dismiss()
    }

    Loader {
        id: loader
        // Without shader effects (software renderer) the view is drawn without its shadow.
        layer.enabled: entry.shadow.kind !== HudValue.NoShadow && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: Item {
            id: shadowHost
            // The layer's texture of the view, drawn by the shadow over it.
            property var source
            property Item made: null
            function make() {
                if (source && !made)
                    made = Qt.createComponent("EntryShadow.qml").createObject(shadowHost, {
                        source: source,
                        shadow: Qt.binding(() => entry.shadow)
                    })
            }
            onSourceChanged: make()
            Component.onCompleted: make()
        }
        onLoaded: {
            if (entry.component) {
                for (const key in entry.viewProperties)
                    item[key] = entry.viewProperties[key]
            }
            if ("overlayContainer" in item)
                item.overlayContainer = environment
        }
    }

    TapHandler {
        enabled: entry.gesture.kind === HudValue.Tap || entry.gesture.kind === HudValue.DoubleTap
                 || entry.gesture.kind === HudValue.LongPress
        longPressThreshold: entry.gesture.kind === HudValue.LongPress ? entry.gesture.minimumDuration : 0.8
        // A tap that dismisses a view must not also reach what lies beneath it.
        gesturePolicy: entry.gesture.kind === HudValue.LongPress ? TapHandler.DragThreshold : TapHandler.WithinBounds
        onTapped: (eventPoint, button) => {
            if (entry.gesture.kind === HudValue.Tap
                    || (entry.gesture.kind === HudValue.DoubleTap && tapCount === 2))
                entry.dismiss()
        }
        onLongPressed: {
            if (entry.gesture.kind === HudValue.LongPress)
                entry.dismiss()
        }
    }

    DragHandler {
        id: swipe
        property vector2d last
        target: null
        enabled: entry.gesture.swipe
        dragThreshold: 10
        onTranslationChanged: last = translation
        onActiveChanged: {
            if (!active && entry.gesture.dismissedBy(last.x, last.y, 10))
                entry.dismiss()
        }
    }

    Loader {
        id: customGesture
        active: entry.gesture.kind === HudValue.CustomGesture
        source: active && String(entry.gesture.source) ? entry.gesture.source : ""
        sourceComponent: active && !String(entry.gesture.source) ? entry.gesture.component : undefined
        anchors.fill: parent
        Connections {
            target: customGesture.item
            ignoreUnknownSignals: true
            function onEnded() { entry.dismiss() }
        }
    }

    DelayedAction {
        seconds: entry.autoDismissSeconds
        onTriggered: entry.dismiss()
    }

    Component.onCompleted: {
        if (component)
            loader.sourceComponent = component
        else
            loader.setSource(source, viewProperties)
        if (handler)
            handler.entryAppeared(entryKey)
    }
    Component.onDestruction: {
        if (handler)
            handler.entryDisappeared(entryKey)
    }
}
