import QtQuick
import QtTest
import Quillora.Screens

// The inset list: alternating row backgrounds drawn by the list and "取消" running the
// caller's action.
Item {
    id: root
    width: 400
    height: 400

    Component {
        id: listComponent
        Rectangle {
            property alias view: inset
            anchors.fill: parent
            color: "white"
            InsetListWithCancel {
                id: inset
                anchors.fill: parent
                model: 3
                // A delegate that draws nothing of its own: what shows behind it is the list's.
                delegate: Text {
                    required property int index
                    width: 300
                    height: 30
                    text: "第" + index + "行"
                }
            }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "InsetListWithCancel"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        function test_cancelRunsTheAction() {
            const view = createTemporaryObject(listComponent, root).view
            const cancelled = createTemporaryObject(spyComponent, root, { target: view, signalName: "cancelled" })
            const button = view.children[0].contentItem ? findChild(view, "cancelButton") : null
            verify(button)
            compare(button.text, "取消")
            mouseClick(button)
            compare(cancelled.count, 1)
            compare(view.list.count, 3)
        }

        function test_rowsAlternateAsDrawn() {
            const holder = createTemporaryObject(listComponent, root)
            const view = holder.view
            waitForRendering(holder)
            const image = grabImage(holder)
            const at = row => {
                const item = view.list.itemAtIndex(row)
                const p = item.mapToItem(holder, 290, item.height / 2)
                return image.pixel(p.x, p.y)
            }
            verify(!Qt.colorEqual(at(0), at(1)), at(0) + " " + at(1))
            verify(Qt.colorEqual(at(0), at(2)), at(0) + " " + at(2))
            verify(Qt.colorEqual(at(1), "white"))
            const tinted = at(0)
            // Rows that scroll into view get theirs too.
            view.model = 40
            view.list.positionViewAtEnd()
            waitForRendering(holder)
            const after = grabImage(holder)
            const pixelOf = row => {
                const item = view.list.itemAtIndex(row)
                const p = item.mapToItem(holder, 290, item.height / 2)
                return after.pixel(p.x, p.y)
            }
            verify(Qt.colorEqual(pixelOf(39), "white"))
            verify(Qt.colorEqual(pixelOf(38), tinted), pixelOf(38) + " " + tinted)
        }
    }
}
