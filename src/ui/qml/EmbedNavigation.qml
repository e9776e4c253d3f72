import QtQuick
import QtQuick.Controls
import Quillora.Hud
import Quillora.Ui

// A navigation stack with its own path: pages append destinations to `pathManager` to push
// and remove the last to go back. While shown, banners go to the sheet's container.
StackView {
    id: root

    // Builds the page of a destination: a Component that takes `destination`.
    required property Component destinationView
    readonly property NavigationStackPathManager pathManager: NavigationStackPathManager {}
    readonly property string sheetContainer: "AppContainerSheetID"
    property bool targeting: false

    function startTargeting() {
        if (!targeting && visible) {
            Hud.push(sheetContainer);
            targeting = true;
        }
    }
    function stopTargeting() {
        if (targeting) {
            Hud.remove(sheetContainer);
            targeting = false;
        }
    }

    Connections {
        target: root.pathManager
        function onPushed(destination) {
            root.push(root.destinationView, { destination: destination, pathManager: root.pathManager });
        }
        function onPopped() {
            if (root.depth - 1 > root.pathManager.depth)
                root.pop();
        }
    }
    onDepthChanged: {
        // The stack's own back gesture goes through the path too.
        while (pathManager.depth > depth - 1 && pathManager.depth > 0)
            pathManager.removeLast();
    }
    onVisibleChanged: visible ? startTargeting() : stopTargeting()
    Component.onCompleted: startTargeting()
    Component.onDestruction: stopTargeting()
}
