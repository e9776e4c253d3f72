import QtQuick
import QtTest
import Quillora.Hud

// The window may close while a banner is still leaving: the host goes with the banner's exit
// half run, and the next frames must draw without it.
Item {
    id: root
    width: 800
    height: 600

    // Keeps frames coming, so each wait for rendering sees a new frame drawn.
    Rectangle {
        width: 4
        height: 4
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }

    Component {
        id: hostComponent
        // The host sits inside the view that goes, as in the window.
        Item {
            readonly property alias host: host
            anchors.fill: parent
            HudHost {
                id: host
            }
        }
    }

    TestCase {
        name: "Teardown"
        when: windowShown

        function entries(host, leaving) {
            const list = Array.from(host.appContainer.children).find(c => c.contentItem !== undefined && c.orientation !== undefined)
            return Array.from(list.contentItem.children).filter(e => e.entryKey !== undefined && e.leaving === leaving)
        }

        function test_hostGoesWhileABannerLeaves_data() {
            return [
                { tag: "one banner", banners: 1, icon: false, wait: true, byManager: false },
                { tag: "with an icon", banners: 1, icon: true, wait: true, byManager: false },
                { tag: "several", banners: 3, icon: true, wait: true, byManager: false },
                { tag: "while entering", banners: 2, icon: true, wait: false, byManager: false },
                { tag: "dismissed by the manager", banners: 2, icon: true, wait: true, byManager: true },
            ]
        }

        function test_hostGoesWhileABannerLeaves(data) {
            failOnWarning(/.*/)
            const view = hostComponent.createObject(root)
            const host = view.host
            const queue = host.appContainer.handler
            for (let i = 0; i < data.banners; ++i)
                ContainerManager.showMessage("正在离开" + i, "", data.icon ? testDataFolder + "/check.svg" : "", false, 30)
            tryCompare(queue, "count", data.banners)
            tryVerify(() => entries(host, false).length === data.banners)
            const shown = host.appContainer.shownEntries()
            if (data.wait)
                tryVerify(() => shown.every(e => e.presence === 1))
            waitForRendering(root)

            if (data.byManager)
                ContainerManager.dismissHud("")
            else
                shown.forEach(e => queue.dismissEntry(e.entryKey))
            tryVerify(() => entries(host, true).some(e => e.exitProgress > 0 && e.exitProgress < 1))

            view.destroy()
            tryVerify(() => !ContainerManager.registered(Hud.appContainerName))
            for (let i = 0; i < 5; ++i)
                waitForRendering(root)
        }
    }
}
