import QtQuick
import QtTest
import Quillora.Hud

// A banner dismissed among others leaves with its exit animation, whichever place it holds.
Item {
    id: root
    width: 800
    height: 600

    // Keeps frames coming, so the view lays out and animates.
    Rectangle {
        width: 4
        height: 4
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }

    HudHost {
        id: host
    }

    TestCase {
        name: "Leaving"
        when: windowShown

        function entries(leaving) {
            const list = Array.from(host.appContainer.children).find(c => c.contentItem !== undefined && c.orientation !== undefined)
            return Array.from(list.contentItem.children).filter(e => e.entryKey !== undefined && e.leaving === leaving)
        }

        function cleanup() {
            ContainerManager.dismissHud("")
            tryCompare(host.appContainer.handler, "count", 0)
            tryVerify(() => entries(true).length === 0, 5000)
        }

        function test_dismissedAmongOthersLeaveAnimated_data() {
            return [
                { tag: "first", dismissed: [0] },
                { tag: "middle", dismissed: [1] },
                { tag: "last", dismissed: [2] },
                { tag: "two of three", dismissed: [0, 2] },
                { tag: "all", dismissed: [0, 1, 2] },
            ]
        }

        function test_dismissedAmongOthersLeaveAnimated(data) {
            failOnWarning(/.*/)
            const queue = host.appContainer.handler
            for (let i = 0; i < 3; ++i)
                ContainerManager.showMessage("横幅" + i, "", "", false, 30)
            tryCompare(queue, "count", 3)
            tryVerify(() => {
                const entered = host.appContainer.shownEntries()
                return entered.length === 3 && entered.every(e => e.presence === 1)
            }, 3000, "entered")
            const shown = host.appContainer.shownEntries()

            const keys = data.dismissed.map(i => shown[i].entryKey)
            keys.forEach(key => queue.dismissEntry(key))
            tryCompare(queue, "count", 3 - keys.length)
            // Every dismissed entry stays in the view while its exit runs, then goes.
            tryVerify(() => {
                const leaving = entries(true)
                return leaving.length === keys.length && leaving.every(e => keys.includes(e.entryKey)
                                                                         && e.exitProgress > 0 && e.exitProgress < 1)
            }, 2000, "leaving: " + entries(true).map(e => e.entryKey + "@" + e.exitProgress))
            tryVerify(() => entries(true).length === 0, 3000, "gone")
            compare(entries(false).length, 3 - keys.length)
        }
    }
}
