import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Hud
import Quillora.Ui

Item {
    id: root
    width: 1000
    height: 940

    Loader {
        id: loader
        anchors.fill: parent
        source: testDataFolder + "/LayoutGallery.qml"
    }

    TestCase {
        name: "Layout"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() { failOnWarning(/.*/) }

        function test_underlineFollowsTab() {
            const header = g.header
            const tab0 = header.tabs.itemAt(0)
            tryCompare(header.underline, "width", tab0.width)
            const tab2 = header.tabs.itemAt(2)
            mouseClick(tab2)
            compare(header.activeIdx, 2)
            tryCompare(header.underline, "x", tab2.x + 10)
            tryCompare(header.underline, "width", tab2.width)
            // Out of range is clamped; a missing frame is zero wide.
            header.activeIdx = 9
            compare(header.shownIdx, 3)
            header.bindedWidths = [Qt.rect(0, 0, 40, 10)]
            compare(header.activeFrame.width, 0)
            header.activeIdx = -2
            compare(header.shownIdx, 0)
            compare(header.activeFrame.width, 40)
        }

        function test_loadMoreThreshold() {
            const footer = g.listA.footerItem
            tryCompare(footer, "loadingState", LoadingMoreStatus.WaitingMore)
            footer.footerReached(g.listA.height - 29)
            compare(footer.loadingState, LoadingMoreStatus.WaitingMore)
            footer.footerReached(g.listA.height - 30)
            compare(footer.loadingState, LoadingMoreStatus.Loading)
            verify(footer.spinner.visible)
            tryCompare(g, "loadsA", 1)
            footer.loadingState = LoadingMoreStatus.NoMore
            footer.footerReached(0)
            compare(footer.loadingState, LoadingMoreStatus.NoMore)
        }

        // The short list loads by itself; two lists triggering together both load.
        function test_twoListsLoad() {
            const a = g.listA.footerItem
            const b = g.listB.footerItem
            tryCompare(g, "loadsB", 1)
            const loadsA = g.loadsA
            a.loadingState = LoadingMoreStatus.WaitingMore
            b.loadingState = LoadingMoreStatus.WaitingMore
            a.footerReached(0)
            tryCompare(b, "loadingState", LoadingMoreStatus.Loading)
            tryCompare(g, "loadsA", loadsA + 1)
            tryCompare(g, "loadsB", 2)
        }

        function test_navigation() {
            const nav = g.navigation
            const manager = nav.pathManager
            compare(manager.path.length, 0)
            compare(nav.depth, 1)
            compare(Hud.hudContainerName, "AppContainerSheetID")
            manager.append("甲")
            manager.append("乙")
            tryCompare(nav, "depth", 3)
            manager.removeLast()
            tryCompare(nav, "depth", 2)
            compare(manager.path, ["甲"])
            nav.pop(null, StackView.Immediate) // the stack's own back goes through the path
            compare(manager.path.length, 0)
            compare(nav.depth, 1)
            // Assigning the path moves the stack as well.
            manager.path = ["丙", "丁"]
            compare(nav.depth, 3)
            compare(nav.currentItem.destination, "丁")
            manager.path = ["丙", "戊"]
            compare(nav.depth, 3)
            compare(nav.currentItem.destination, "戊")
            compare(nav.get(1).destination, "丙")
            manager.path = ["丙"]
            tryCompare(nav, "depth", 2)
            compare(nav.currentItem.destination, "丙")
            manager.path = []
            tryCompare(nav, "depth", 1)
            compare(manager.path.length, 0)
            nav.visible = false
            compare(Hud.hudContainerName, "AppContainer")
            nav.visible = true
            compare(Hud.hudContainerName, "AppContainerSheetID")
        }

        function test_redaction() {
            const view = g.redacting
            verify(view.shown instanceof Text || view.shown.text !== undefined)
            view.reasons = ["placeholder"]
            verify(view.shown.text === undefined)
            view.reasons = []
            compare(view.shown.text, "真实内容")
        }

        function test_badgesAndEmptyState() {
            compare(g.dot.diameter, 10)
            compare(g.oddDot.diameter, 8)
            compare(g.oddDot.width, 12)
            compare(g.emptyView.height, 80)
            tryCompare(g.emptyView, "scale", 1)
            fuzzyCompare(g.emptyView.implicitWidth, 80 * 160 / 120, 0.5)
        }

        // A page whose view is not made yet, or may not open, has no driver.
        function test_navigationBarWithoutPage() {
            const bar = createTemporaryObject(barComponent, root)
            verify(bar)
            for (const name of ["loadingIndicator", "backButton", "forwardButton"])
                verify(!findChild(bar, name).visible, name)
        }
    }

    Component {
        id: barComponent
        WebViewNavigationBar { width: 600; driver: null }
    }
}
