import QtQuick
import QtTest
import Quillora.Hud

Item {
    id: root
    width: 600
    height: 400

    property var events: []

    OverlayContainer {
        id: column
        anchors.fill: parent
        containerName: "TopColumn"
        configuration: ({ displayType: "vertical", queueType: "multiple", alignment: Qt.AlignTop | Qt.AlignHCenter,
                          spacing: 4, delayForShowingNext: 0,
                          appearAction: function () { root.events.push("container appears") },
                          disappearAction: function () { root.events.push("container disappears") } })
    }

    OverlayContainer {
        id: row
        anchors.fill: parent
        containerName: "Row"
        configuration: ({ displayType: "horizontal", queueType: "multiple", spacing: 4 })
    }

    OverlayContainer {
        id: stack
        anchors.fill: parent
        containerName: "Stack"
        configuration: ({ displayType: "stacking", queueType: "multiple", displayOrder: "descending",
                          backgroundStyle: { color: "#40000000" }, tapToDismiss: true })
    }

    Component {
        id: tile
        Rectangle {
            property string label
            property var overlayContainer: null
            width: 80
            height: 40
            color: "#88aadd"
        }
    }

    ContainerViewPresenter {
        id: presenter
        container: "TopColumn"
        view: tile
        properties: ({ label: "presented" })
        configuration: ({ dismissGesture: "tap" })
    }

    ContainerViewPresenter {
        id: alreadyTrue
        container: "Row"
        view: tile
        isPresented: true
    }

    Component {
        id: freshContainer
        OverlayContainer {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "OverlayContainer"
        when: windowShown

        function show(container, label, configuration) {
            return ContainerManager.show(container, tile, { label: label }, configuration || {})
        }

        function labels(container) {
            return container.shownEntries().map(e => e.view ? e.view.label : "")
        }

        function cleanup() {
            ContainerManager.dismissAll(["TopColumn", "Row", "Stack"], false, false)
            tryCompare(column.handler, "count", 0)
            tryCompare(row.handler, "count", 0)
            tryCompare(stack.handler, "count", 0)
            tryVerify(() => column.shownEntries().length === 0 && row.shownEntries().length === 0, 2000)
            root.events = []
        }

        function test_layoutIsTyped() {
            compare(column.layout.displayType, HudValue.Vertical)
            verify(column.layout.reversed)
            compare(column.layout.spacing, 4)
            compare(column.layout.backgroundStyle.kind, HudValue.NoBackground)
            compare(row.layout.displayType, HudValue.Horizontal)
            compare(stack.layout.displayType, HudValue.Stacking)
            verify(stack.layout.descending)
            compare(stack.layout.backgroundStyle.kind, HudValue.ColorBackground)
            compare(stack.layout.backgroundTransition, HudValue.Opacity)
            verify(Qt.colorEqual(stack.layout.backgroundStyle.color, "#40000000"))
        }

        function test_topAlignedColumnPutsNewestOnTop() {
            show("TopColumn", "a")
            show("TopColumn", "b")
            show("TopColumn", "c")
            tryVerify(() => labels(column).length === 3)
            tryVerify(() => column.shownEntries().every(e => e.presence === 1), 2000)
            const ys = column.shownEntries().map(e => e.mapToItem(root, 0, 0).y)
            verify(ys[2] < ys[1] && ys[1] < ys[0], "newest first from the top: " + ys)
            fuzzyCompare(ys[2], 0, 0.5)
        }

        function test_leadingRowPutsNewestFirst() {
            show("Row", "a")
            show("Row", "b")
            tryVerify(() => labels(row).length === 2)
            const xs = row.shownEntries().map(e => e.mapToItem(root, 0, 0).x)
            verify(xs[1] < xs[0], "newest at the leading edge: " + xs)
            fuzzyCompare(xs[1], 0, 0.5)
        }

        function test_appearAndDisappearActionsRunViewFirst() {
            show("TopColumn", "a", { appearAction: function () { root.events.push("view appears") },
                                     disappearAction: function () { root.events.push("view disappears") } })
            tryVerify(() => root.events.length === 2)
            compare(root.events, ["view appears", "container appears"])
            ContainerManager.dismissAll(["TopColumn"], false, true)
            tryVerify(() => root.events.length === 4, 2000)
            compare(root.events.slice(2), ["view disappears", "container disappears"])
        }

        function test_stackingBackgroundTapDismissesThatView() {
            show("Stack", "first")
            show("Stack", "second")
            tryCompare(stack.handler, "count", 2)
            tryVerify(() => stack.shownEntries().length === 2)
            // Descending: the first view is drawn on top of the later one.
            const entries = stack.shownEntries()
            verify(entries[0].parent.parent.z > entries[1].parent.parent.z)
            // A tap outside the views hits the topmost background: the first view's.
            mouseClick(root, 20, 20)
            tryCompare(stack.handler, "count", 1)
            compare(labels(stack), ["second"])
        }

        function test_viewDismissesItselfThroughItsContainer() {
            show("TopColumn", "self")
            tryVerify(() => column.shownEntries().length === 1)
            const view = column.shownEntries()[0].view
            compare(view.overlayContainer.containerName, "TopColumn")
            compare(view.overlayContainer.containerViewDisplayType, "vertical")
            compare(view.overlayContainer.containerFrame.width, root.width)
            column.anchors.rightMargin = 100
            compare(view.overlayContainer.containerFrame.width, root.width - 100)
            column.anchors.rightMargin = 0
            view.overlayContainer.dismiss()
            tryCompare(column.handler, "count", 0)
        }

        function test_presenterFlagIsWrittenBackWhenTheContainerRemovesTheView() {
            presenter.isPresented = true
            tryCompare(column.handler, "count", 1)
            verify(presenter.viewId.length > 0)
            tryVerify(() => column.shownEntries().length === 1)
            const entry = column.shownEntries()[0]
            tryVerify(() => entry.presence === 1, 2000)
            mouseClick(entry)
            tryCompare(presenter, "isPresented", false)
            compare(column.handler.count, 0)
            // And turning it false from outside removes the view.
            presenter.isPresented = true
            tryCompare(column.handler, "count", 1)
            presenter.isPresented = false
            tryCompare(column.handler, "count", 0)
        }

        function test_presenterMadeWithTrueShowsNothingUntilItChanges() {
            wait(50)
            compare(row.handler.count, 0)
            compare(alreadyTrue.viewId, "")
            alreadyTrue.isPresented = false
            alreadyTrue.isPresented = true
            tryCompare(row.handler, "count", 1)
            alreadyTrue.isPresented = false
            tryCompare(row.handler, "count", 0)
        }

        function childList(container) {
            for (let i = 0; i < container.children.length; ++i) {
                if (container.children[i].orientation !== undefined)
                    return container.children[i]
            }
            return null
        }

        // A container exists, registered, before it makes anything to show views with: the
        // window's own is made with the window, and its first frame shows no view.
        function test_viewsAreMadeWithTheFirstView_data() {
            return [
                { tag: "column with a background", name: "FreshColumn",
                  configuration: { displayType: "vertical", queueType: "multiple", backgroundStyle: { color: "#40000000" } } },
                { tag: "stacking", name: "FreshStack",
                  configuration: { displayType: "stacking", queueType: "multiple", backgroundStyle: { color: "#40000000" } } },
            ]
        }
        function test_viewsAreMadeWithTheFirstView(data) {
            const container = createTemporaryObject(freshContainer, root,
                                                    { containerName: data.name, configuration: data.configuration })
            verify(ContainerManager.registered(data.name))
            const list = childList(container)
            compare(list.delegate, null)
            compare(findChild(container, "containerBackground"), null)
            waitForRendering(container)

            show(data.name, "first")
            tryVerify(() => labels(container).length === 1)
            compare(labels(container), ["first"])
            if (!container.stacking) {
                // The first view fades the container's background in, as every later one does.
                const background = findChild(container, "containerBackground")
                verify(background.visible)
                verify(background.opacity < 1, "the background fades in: " + background.opacity)
                tryCompare(background, "opacity", 1)
            }
            tryVerify(() => container.shownEntries()[0].presence === 1, 2000)
            ContainerManager.dismissAll([data.name], false, false)
            tryCompare(container.handler, "count", 0)
        }

        function test_autoDismissOfAnEarlierDismissedViewDoesNothing() {
            show("TopColumn", "timed", { autoDismiss: 0.4 })
            show("TopColumn", "stays")
            tryCompare(column.handler, "count", 2)
            ContainerManager.dismissTopmost(["TopColumn"], false) // "stays"
            tryCompare(column.handler, "count", 1)
            tryCompare(column.handler, "count", 0, 1500)
        }
    }
}
