import QtQuick
import QtQuick.Controls
import Quillora.Hud
import Quillora.Ui

// A navigation stack with its own path: pages append destinations to `pathManager` to push,
// remove the last to go back, or assign a whole path; the stack follows the path. While
// shown, banners go to the sheet's container.
StackView {
    id: root

    // Builds the page of a destination: a Component that takes `destination`.
    required property Component destinationView
    readonly property NavigationStackPathManager pathManager: NavigationStackPathManager {}
    readonly property string sheetContainer: "AppContainerSheetID"
    property bool targeting: false
    property bool syncing: false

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

    // Keeps the pages whose destinations the path still starts with, and pushes the rest.
    function follow() {
        const path = pathManager.path;
        let kept = 0;
        while (kept < path.length && kept + 1 < depth) {
            const page = get(kept + 1, StackView.DontLoad);
            if (!page || page.destination !== path[kept])
                break;
            ++kept;
        }
        syncing = true;
        if (depth - 1 > kept)
            pop(get(kept, StackView.DontLoad), path.length > kept ? StackView.Immediate : StackView.PopTransition);
        for (let i = kept; i < path.length; ++i)
            push(destinationView, { destination: path[i], pathManager: pathManager },
                 i + 1 < path.length ? StackView.Immediate : StackView.PushTransition);
        syncing = false;
    }

    Connections {
        target: root.pathManager
        function onPathChanged() { root.follow(); }
    }
    onDepthChanged: {
        // The stack's own back gesture goes through the path too.
        if (syncing)
            return;
        if (pathManager.depth > depth - 1)
            pathManager.path = Array.from(pathManager.path).slice(0, Math.max(0, depth - 1));
    }
    onVisibleChanged: visible ? startTargeting() : stopTargeting()
    Component.onCompleted: {
        startTargeting();
        follow();
    }
    Component.onDestruction: stopTargeting()
}
