import QtQuick
import QtTest
import Quillora.Hud
import Quillora.HudTest

Item {
    id: root
    width: 800
    height: 600

    // The window's own content, under the HUD.
    MouseArea {
        id: content
        property int clicks: 0
        anchors.fill: parent
        onClicked: ++clicks
    }

    HudHost {
        id: host
    }

    Component {
        id: card
        Rectangle {
            width: 160
            height: 60
            color: "#4a90d9"
        }
    }

    TestCase {
        id: test
        name: "Banners"
        when: windowShown

        readonly property ContainerQueueHandler queue: host.appContainer.handler

        function titlesShown() {
            return host.appContainer.shownEntries().map(e => e.view ? e.view.title : "")
        }

        function init() {
            Hud.hudContainerName = Hud.appContainerName
        }

        function cleanup() {
            ContainerManager.dismissHud("")
            tryCompare(queue, "count", 0)
            tryCompare(queue, "waitingCount", 0)
            // Let leaving entries finish their exit.
            tryVerify(() => host.appContainer.shownEntries().length === 0 && list().count === 0, 2000)
        }

        function list() {
            const children = host.appContainer.children
            for (let i = 0; i < children.length; ++i) {
                if (children[i].contentItem !== undefined && children[i].orientation !== undefined)
                    return children[i]
            }
            return null
        }

        function test_fourStackTheFifthWaits() {
            for (let i = 1; i <= 5; ++i)
                ContainerManager.showMessage("第" + i + "条消息", "", "", false, 10)
            tryCompare(queue, "count", 4)
            compare(queue.waitingCount, 1)
            tryVerify(() => titlesShown().length === 4)
            compare(titlesShown(), ["第1条消息", "第2条消息", "第3条消息", "第4条消息"])

            // One column, 3 points apart, the newest lowest, centred in the window.
            const entries = host.appContainer.shownEntries()
            tryVerify(() => entries.every(e => e.presence === 1), 2000)
            // Under load the column may still be sliding into place when every entry is in.
            tryVerify(() => {
                const top = entries[0].mapToItem(root, 0, 0).y
                const last = entries[entries.length - 1]
                return Math.abs((top + last.mapToItem(root, 0, last.height).y) / 2 - root.height / 2) <= 1
            }, 2000)
            for (let i = 1; i < entries.length; ++i) {
                const above = entries[i - 1].mapToItem(root, 0, 0)
                const below = entries[i].mapToItem(root, 0, 0)
                fuzzyCompare(below.y, above.y + entries[i - 1].height + 3, 0.5)
                fuzzyCompare(below.x + entries[i].width / 2, root.width / 2, 1)
            }
            const top = entries[0].mapToItem(root, 0, 0).y
            const last = entries[3]
            const bottom = last.mapToItem(root, 0, last.height).y
            fuzzyCompare((top + bottom) / 2, root.height / 2, 1)

            // When one leaves, the fifth moves up half a second later.
            mouseClick(entries[0])
            const left = Date.now()
            compare(queue.count, 3)
            compare(queue.waitingCount, 1)
            tryCompare(queue, "count", 4, 3000)
            verify(Date.now() - left >= 450, "moved up after " + (Date.now() - left) + " ms")
            tryVerify(() => titlesShown()[3] === "第5条消息")
        }

        function test_loadingBannerStays() {
            ContainerManager.showMessage("正在上传…", "", "", true, 0.3)
            ContainerManager.showMessage("上传完成", "", "", false, 0.3)
            tryCompare(queue, "count", 2)
            tryCompare(queue, "count", 1, 2000)
            wait(600)
            compare(titlesShown(), ["正在上传…"])
        }

        function test_autoDismissTiming() {
            // Timed from the call: a slow run sees the banner late, never early.
            const shown = Date.now()
            ContainerManager.showMessage("拷贝成功", "", "", false, 1.5)
            tryCompare(queue, "count", 1)
            tryCompare(queue, "count", 0, 4000)
            verify(Date.now() - shown >= 1400, "left after " + (Date.now() - shown) + " ms")
        }

        function test_tapDismisses() {
            ContainerManager.showMessage("点我关闭", "", "", false, 30)
            tryVerify(() => host.appContainer.shownEntries().length === 1)
            const entry = host.appContainer.shownEntries()[0]
            tryVerify(() => entry.presence === 1, 2000)
            content.clicks = 0
            mouseClick(entry)
            tryCompare(queue, "count", 0)
            compare(content.clicks, 0, "the tap stays with the banner")
            // Around the banners the window takes clicks as usual, once the banner has left.
            tryVerify(() => host.appContainer.shownEntries().length === 0, 3000)
            mouseClick(root, 10, 10)
            compare(content.clicks, 1)
        }

        function test_swipeDismissesViewsWithoutTheirOwnGesture_data() {
            return [
                { tag: "swipe up dismisses", dx: 5, dy: -60, dismissed: true },
                { tag: "swipe left does not", dx: -60, dy: 0, dismissed: false },
                { tag: "a short drag does not", dx: 0, dy: -6, dismissed: false },
            ]
        }

        function test_swipeDismissesViewsWithoutTheirOwnGesture(data) {
            // A view that gives no gesture of its own gets the HUD container's swipe up.
            const id = ContainerManager.show(Hud.appContainerName, card, {}, {})
            verify(id.length > 0)
            tryVerify(() => host.appContainer.shownEntries().length === 1)
            const entry = host.appContainer.shownEntries()[0]
            tryVerify(() => entry.presence === 1, 2000)
            mouseDrag(entry, entry.width / 2, entry.height / 2, data.dx, data.dy, Qt.LeftButton, Qt.NoModifier, 20)
            wait(50)
            compare(queue.count, data.dismissed ? 0 : 1)
            // A banner, with its own tap, is not swiped away.
            if (!data.dismissed)
                return
            ContainerManager.showMessage("滑不走", "", "", false, 30)
            tryVerify(() => host.appContainer.shownEntries().length === 1)
            const banner = host.appContainer.shownEntries()[0]
            tryVerify(() => banner.presence === 1, 2000)
            mouseDrag(banner, banner.width / 2, banner.height / 2, 0, -60, Qt.LeftButton, Qt.NoModifier, 20)
            wait(50)
            compare(queue.count, 1)
        }

        function test_bannerFromWorkerThread() {
            HudTestHelper.sendFromWorker("后台线程的消息")
            compare(queue.count, 0) // it is on its way to the GUI thread
            tryCompare(queue, "count", 1)
            tryVerify(() => titlesShown()[0] === "后台线程的消息")
        }
    }
}
