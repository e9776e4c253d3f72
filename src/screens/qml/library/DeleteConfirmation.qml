import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The question before a bot is deleted for good: `ask(id)` opens it, the destructive button
// answers `confirmed(id)` with the bot it was asked for, whatever the list shows by then.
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
    onClosed: botId = ""

    Label {
        text: confirmation.message
        color: Theme.systemLabel
        font.family: Theme.fontFamily
    }
    footer: DialogButtonBox {
        Button {
            objectName: "confirmDeleteButton"
            text: confirmation.confirmText
            palette.buttonText: Theme.systemRed
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: {
                const id = confirmation.botId
                confirmation.close()
                confirmation.confirmed(id)
            }
        }
        Button {
            objectName: "cancelDeleteButton"
            text: qsTr("取消")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
