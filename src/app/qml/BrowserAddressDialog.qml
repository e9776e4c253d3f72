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

    // Laid over the window outside the views' palette: the theme's colours are given here.
    palette.window: Theme.appBkgColor
    palette.windowText: Theme.systemLabel
    palette.base: Theme.dark ? "#2c2c2e" : "#ffffff"
    palette.text: Theme.systemLabel
    palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
    palette.buttonText: Theme.systemLabel
    palette.highlight: Theme.brandOrange

    property alias text: reason.text
    property alias address: field.text

    ColumnLayout {
        width: parent.width
        spacing: 10
        Label {
            id: reason
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.systemLabel
            font.family: Theme.fontFamily
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: field
                TextEditMenu { editor: field }
                objectName: "addressField"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                color: Theme.systemLabel
                font.family: Theme.fontFamily
                background: Rectangle {
                    implicitHeight: 36
                    radius: 4
                    color: Theme.dark ? "#2c2c2e" : "#ffffff"
                    border.color: Theme.dark ? "#545458" : "#c7c7cc"
                }
            }
            KeyButton {
                objectName: "copyAddress"
                text: qsTr("拷贝")
                font.family: Theme.fontFamily
                palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
                palette.buttonText: Theme.systemLabel
                onClicked: {
                    field.selectAll()
                    field.copy()
                }
            }
        }
    }

    footer: DialogButtonBox {
        palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
        palette.buttonText: Theme.systemLabel
        background: Rectangle { color: Theme.appBkgColor }
        KeyButton {
            objectName: "closeAddress"
            text: qsTr("好")
            font.family: Theme.fontFamily
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
