pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A list in the inset style, rows on alternating backgrounds, with "取消" in its bar. The list
// draws the backgrounds itself, behind whatever delegate the caller gives.
Item {
    id: root

    property alias model: list.model
    property alias delegate: list.delegate
    readonly property alias list: list
    signal cancelled()

    // The background of the row at this position.
    function rowColor(index) {
        return index % 2 === 0 ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent";
    }

    ToolBar {
        id: bar
        width: parent.width
        background: null
        ToolButton {
            objectName: "cancelButton"
            anchors.right: parent.right
            text: qsTr("取消")
            font.family: Theme.fontFamily
            onClicked: root.cancelled()
        }
    }
    ListView {
        id: list
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        clip: true

        // Rows are made during layout: their backgrounds look them up again after each pass
        // that may have made or dropped some.
        property int rowsMade: 0
        function countRows() { ++list.rowsMade }
        function rowsChanged() { recount.start() }
        // Once after the current pass, however many changes it made.
        Timer { id: recount; interval: 0; onTriggered: list.countRows() }
        onContentYChanged: rowsChanged()
        onHeightChanged: rowsChanged()
        Connections {
            target: list.contentItem
            function onChildrenChanged() { list.rowsChanged() }
        }

        // One background per made row, behind whatever the delegate draws.
        Repeater {
            parent: list.contentItem
            model: list.count
            Rectangle {
                required property int index
                readonly property Item row: list.rowsMade >= 0 ? list.itemAtIndex(index) : null
                objectName: "rowBackground"
                z: -1
                visible: row !== null
                x: 0
                y: row ? row.y : 0
                width: list.width
                height: row ? row.height : 0
                color: root.rowColor(index)
            }
        }
    }
}
