import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A list in the inset style, rows on alternating backgrounds, with "取消" in its bar.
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
    }
}
