import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The question before a bot is deleted for good: `ask(id)` opens it, the destructive button
// answers `confirmed(id)` with the bot it was asked for, whatever the list shows by then. The
// id is not cleared on closing: a close that ends after the next ask would take that one.
Dialog {
    id: confirmation

    required property string message
    required property string confirmText
    property string botId: ""
    signal confirmed(string botId)

    function ask(id) {
        botId = id
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: message

    // Laid over the window, outside the root view's palette: the theme's colours, dark mode
    // included, are given here.
    palette.window: Theme.appBkgColor
    palette.windowText: Theme.systemLabel
    palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
    palette.buttonText: Theme.systemLabel
    font.family: Theme.fontFamily

    Label {
        text: confirmation.message
        color: Theme.systemLabel
        font.family: Theme.fontFamily
    }
    footer: DialogButtonBox {
        KeyButton {
            objectName: "confirmDeleteButton"
            text: confirmation.confirmText
            palette.buttonText: Theme.systemRed
            DialogButtonBox.buttonRole: Dialog.DestructiveRole
            onClicked: {
                const id = confirmation.botId
                confirmation.close()
                confirmation.confirmed(id)
            }
        }
        KeyButton {
            objectName: "cancelDeleteButton"
            text: qsTr("取消")
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
