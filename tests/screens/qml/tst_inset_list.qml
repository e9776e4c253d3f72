import QtQuick
import QtTest
import Quillora.Screens

// The inset list: alternating row backgrounds and "取消" running the caller's action.
Item {
    id: root
    width: 400
    height: 400

    Component {
        id: listComponent
        InsetListWithCancel {
            anchors.fill: parent
            model: 3
            delegate: Rectangle {
                required property int index
                width: 300
                height: 30
                color: ListView.view.parent.rowColor(index)
            }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "InsetListWithCancel"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        function test_cancelRunsTheAction() {
            const view = createTemporaryObject(listComponent, root)
            const cancelled = createTemporaryObject(spyComponent, root, { target: view, signalName: "cancelled" })
            const button = view.children[0].contentItem ? findChild(view, "cancelButton") : null
            verify(button)
            compare(button.text, "取消")
            mouseClick(button)
            compare(cancelled.count, 1)
            compare(view.list.count, 3)
            verify(view.rowColor(0) !== view.rowColor(1))
            compare(view.rowColor(0), view.rowColor(2))
        }
    }
}
