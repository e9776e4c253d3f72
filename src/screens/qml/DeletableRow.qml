pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A row of an editable section: swiped to the left it shows "删除", and the Delete key does the
// same while the row (not an editor inside it) has the focus. The host removes the row by id.
SwipeDelegate {
    id: row

    property bool deletable: false
    signal deleteRequested()

    // The row slides left under its "删除": what slides must not show outside the section.
    clip: true
    padding: 0
    topPadding: 4
    bottomPadding: 4
    swipe.enabled: deletable
    Keys.onDeletePressed: if (deletable) row.deleteRequested()

    background: Rectangle {
        radius: 8
        color: row.visualFocus ? Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, 0.12)
                               : "transparent"
    }
    swipe.right: Button {
        objectName: "deleteAction"
        width: 80
        height: row.height
        // The swipe delegate outlives its parent for a moment when the row goes.
        anchors.right: parent ? parent.right : undefined
        text: qsTr("删除")
        focusPolicy: Qt.NoFocus
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.bold: true
        palette.buttonText: "white"
        background: Rectangle {
            radius: 8
            color: Theme.systemRed
        }
        onClicked: row.deleteRequested()
    }
}
