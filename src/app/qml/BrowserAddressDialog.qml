import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// No browser opened the release page: the reason and the address, selectable and with a
// button that copies it.
Dialog {
    objectName: "browserAddress"
    anchors.centerIn: parent
    modal: true
    width: Math.min(460, parent ? parent.width - 40 : 460)
    standardButtons: Dialog.Ok

    property alias text: reason.text
    property alias address: field.text

    ColumnLayout {
        width: parent.width
        spacing: 10
        Label {
            id: reason
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: field
                objectName: "addressField"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "copyAddress"
                text: qsTr("拷贝")
                font.family: Theme.fontFamily
                onClicked: {
                    field.selectAll()
                    field.copy()
                }
            }
        }
    }
}
