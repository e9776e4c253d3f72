import QtQuick
import QtTest
import Quillora.Screens

// The dots and the live-voice bars, driven by AnimationController rather than waits.
Item {
    id: root
    width: 400
    height: 400

    Component { id: dotsComponent; DotLoadingView { width: 60; height: 30 } }
    Component { id: barsComponent; AudioDotAnimation { width: 40 } }
    Component { id: controllerComponent; AnimationController {} }

    TestCase {
        name: "Indicators"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        function test_dotsMoveOneAtATime_data() {
            return [
                { tag: "first frame: no dot", progress: 0, dots: [0, 0, 0] },
                { tag: "0.4 s: dot 1", progress: 1 / 3, dots: [1, 0, 0] },
                { tag: "0.8 s: dot 2", progress: 2 / 3, dots: [0, 1, 0] },
                { tag: "1.2 s: dot 3", progress: 1, dots: [0, 0, 1] },
            ]
        }
        function test_dotsMoveOneAtATime(data) {
            const view = createTemporaryObject(dotsComponent, root, { animate: false })
            const controller = createTemporaryObject(controllerComponent, root, { animation: view.cycle })
            controller.progress = data.progress
            controller.reload()
            compare([view.dot1, view.dot2, view.dot3].map(v => Math.round(v * 100) / 100), data.dots)
        }

        function test_neverTwoDotsAtOnce() {
            const view = createTemporaryObject(dotsComponent, root, { animate: false })
            const controller = createTemporaryObject(controllerComponent, root, { animation: view.cycle })
            for (let p = 0; p <= 1.0001; p += 1 / 30) {
                controller.progress = Math.min(1, p)
                const full = [view.dot1, view.dot2, view.dot3].filter(v => v > 0.999).length
                verify(full <= 1, "at " + p)
            }
        }

        function test_dotsRunOnlyOnScreen() {
            const view = createTemporaryObject(dotsComponent, root)
            verify(view.cycle.running)
            view.visible = false
            verify(!view.cycle.running)
            compare([view.dot1, view.dot2, view.dot3], [0, 0, 0])
            view.visible = true
            verify(view.cycle.running)
        }

        function bars(view) {
            const row = view.bars
            const out = []
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].factor !== undefined)
                    out.push(row.children[i])
            return out
        }

        function test_barsStandOnTheirSpace_data() {
            return [
                { tag: "no room: flat bars", height: 0, space: 0 },
                { tag: "200 high: 50 for the bars", height: 200, space: 50 },
            ]
        }
        function test_barsStandOnTheirSpace(data) {
            const view = createTemporaryObject(barsComponent, root, { height: data.height })
            compare(view.barSpace, data.space)
            const slots = bars(view)
            compare(slots.length, 5)
            for (const slot of slots)
                verify(slot.children[0].height <= data.space + 0.001)
            // The texts stay, shrunk when room is short.
            verify(view.children[0].children[0].visible)
            compare(view.children[0].children[0].text, "请说话...")
        }

        function test_barSwingsToItsLowFactor() {
            const view = createTemporaryObject(barsComponent, root, { height: 200 })
            const slot = bars(view)[1]
            view.visible = false // the controller drives it alone
            const controller = createTemporaryObject(controllerComponent, root, { animation: slot.swing })
            controller.progress = 0.5
            compare(Math.round(slot.children[0].height), 15)
            controller.progress = 1
            compare(Math.round(slot.children[0].height), 50)
            // The first bar swings lower, to 0.4 of its space, still standing on the bottom line.
            const first = bars(view)[0]
            const firstController = createTemporaryObject(controllerComponent, root, { animation: first.swing })
            firstController.progress = 0.5
            const bar = first.children[0]
            compare(Math.round(bar.height), 20)
            compare(Math.round(bar.y + bar.height), 50)
        }
    }
}
