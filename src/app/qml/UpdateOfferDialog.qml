import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The offer of a newer release over the window (the opener sets the parent, its overlay);
// what accepting does is the opener's.
Dialog {
    objectName: "updateOffer"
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
        KeyButton {
            id: acceptButton
            objectName: "acceptUpdate"
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
        KeyButton {
            id: laterButton
            objectName: "laterUpdate"
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
