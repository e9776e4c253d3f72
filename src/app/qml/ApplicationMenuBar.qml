import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The window's menu bar: the application menu with the update check. A newer release is offered
// in a dialog; nothing happens unless the user takes it.
MenuBar {
    id: bar

    // A CheckForUpdatesViewModel.
    required property QtObject updateCheck

    // The bar and its menus follow the window's light or dark appearance.
    palette.window: Theme.chatListBkgColor
    palette.button: Theme.chatListBkgColor
    palette.base: Theme.chatListBkgColor
    palette.windowText: Theme.systemLabel
    palette.buttonText: Theme.systemLabel
    palette.text: Theme.systemLabel
    font.family: Theme.fontFamily

    Menu {
        objectName: "applicationMenu"
        title: qsTr("洛禾")

        MenuItem {
            objectName: "checkForUpdates"
            text: bar.updateCheck.title
            enabled: bar.updateCheck.canCheckForUpdates
            onTriggered: bar.updateCheck.checkForUpdates()
        }
    }

    // Made on the first offer; the window starts without it.
    Loader {
        id: offerLoader
        active: false
        sourceComponent: Dialog {
            id: offer
            objectName: "updateOffer"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: Math.min(420, parent ? parent.width - 40 : 420)

            property alias text: offerText.text
            property alias acceptText: acceptButton.text
            property alias laterText: laterButton.text

            Label {
                id: offerText
                width: parent.width
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    id: acceptButton
                    objectName: "acceptUpdate"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
                Button {
                    id: laterButton
                    objectName: "laterUpdate"
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }

            onAccepted: bar.updateCheck.acceptOffer()
        }
    }

    Connections {
        target: bar.updateCheck
        function onOffered(title, text, acceptText, laterText) {
            offerLoader.active = true
            const offer = offerLoader.item
            offer.title = title
            offer.text = text
            offer.acceptText = acceptText
            offer.laterText = laterText
            offer.open()
        }
    }
}
