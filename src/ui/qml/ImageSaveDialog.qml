import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quillora.Ui

// Asks where to save an image and writes it as the chosen name's extension asks. finished
// tells how it went: saved, and the outcome (no image, no file chosen, write attempted).
FileDialog {
    id: root

    property var image
    property string suggestedTitle
    signal finished(bool saved, int outcome, string error)

    title: qsTr("保存图片")
    fileMode: FileDialog.SaveFile
    // Qt's own dialog names its accept button "Open" even when it saves.
    acceptLabel: qsTr("保存")
    rejectLabel: qsTr("取消")
    nameFilters: ImageSaver.filters()
    defaultSuffix: "png"
    currentFolder: ImageSaver.defaultFolder()
    selectedFile: currentFolder + "/" + encodeURIComponent(ImageSaver.suggestedName(suggestedTitle))

    function saveImage(picture, title) {
        image = picture;
        suggestedTitle = title || "";
        if (!picture) {
            finished(false, ImageSaver.NoImage, "");
            return;
        }
        open();
    }

    // The picture can be large: it is let go of once saved or refused.
    function write() {
        const result = ImageSaver.save(image, selectedFile);
        image = undefined;
        finished(result.saved, result.outcome, result.error);
    }
    // Qt's own dialog takes the name of a file that is there already without a word: the file
    // is replaced only when the user says so; otherwise the dialog comes back for another name.
    onAccepted: {
        if (!ImageSaver.exists(selectedFile)) {
            write();
            return;
        }
        if (!replaceConfirmation) {
            replaceConfirmation = confirmationComponent.createObject(host ? host.contentItem : null);
            replaceConfirmation.accepted.connect(root.write);
            replaceConfirmation.rejected.connect(root.open);
        }
        replaceConfirmation.fileName = decodeURIComponent(String(selectedFile).replace(/^.*\//, ""));
        replaceConfirmation.open();
    }
    onRejected: {
        image = undefined;
        finished(false, ImageSaver.NoFileChosen, "");
    }

    // Qt's own dialog opens with the keys in its file list, where Return opens the folder under
    // the cursor and empties the name, and Return in its name field saves nothing. As a
    // desktop's save dialog does, it opens with the name's stem selected, and Return there saves.
    onVisibleChanged: {
        keysLater.tries = 0;
        if (visible)
            keysLater.start();
        else
            keysLater.stop();
    }
    // Until Qt's dialog shows its field: the first time, it is made a few turns later.
    readonly property Timer keysLater: Timer {
        property int tries: 0
        interval: 20
        repeat: true
        onTriggered: {
            if (root.keysToName() || ++tries >= 50)
                stop();
        }
    }
    property Item keyedNameField: null
    function keysToName() {
        const overlay = host && host.contentItem ? host.contentItem.Overlay.overlay : null;
        const field = overlay ? shownChild(overlay, "fileNameTextField") : null;
        if (!visible || !field)
            return false;
        if (keyedNameField !== field) {
            keyedNameField = field;
            field.accepted.connect(root.pressAccept);
        }
        // Done once the field has kept the keys a turn: the dialog gives them to its list as
        // it finishes opening.
        if (field.activeFocus)
            return true;
        field.forceActiveFocus(Qt.PopupFocusReason);
        const dot = field.text.lastIndexOf(".");
        field.select(0, dot > 0 ? dot : field.text.length);
        return false;
    }
    function pressAccept() {
        const box = keyedNameField ? shownChild(keyedNameField.parent, "", item => item instanceof DialogButtonBox) : null;
        const buttons = box ? box.contentChildren : [];
        for (let i = 0; i < buttons.length; ++i) {
            if (buttons[i].DialogButtonBox.buttonRole === DialogButtonBox.AcceptRole) {
                buttons[i].clicked();
                return;
            }
        }
    }
    function shownChild(item, name, test) {
        const kids = item ? item.children : [];
        for (let i = 0; i < kids.length; ++i) {
            if (!kids[i].visible)
                continue;
            if (test ? test(kids[i]) : kids[i].objectName === name)
                return kids[i];
            const found = shownChild(kids[i], name, test);
            if (found)
                return found;
        }
        return null;
    }

    property Dialog replaceConfirmation: null
    // The window the dialog belongs to: a Qt Quick window, though typed as a plain one.
    readonly property var host: parentWindow
    readonly property Component confirmationComponent: Component {
        Dialog {
            id: confirmation
            property string fileName
            objectName: "replaceConfirmation"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            title: qsTr("替换文件")
            font.family: Theme.fontFamily
            Column {
                Text {
                    text: qsTr("“%1”已经存在。要替换它吗？").arg(confirmation.fileName)
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    // A long name wraps anywhere rather than widening the dialog past the window.
                    wrapMode: Text.WrapAnywhere
                    width: 320
                }
            }
            footer: DialogButtonBox {
                KeyButton {
                    objectName: "replaceButton"
                    text: qsTr("替换")
                    DialogButtonBox.buttonRole: Dialog.AcceptRole
                }
                KeyButton {
                    objectName: "keepButton"
                    text: qsTr("取消")
                    DialogButtonBox.buttonRole: Dialog.RejectRole
                }
            }
        }
    }
}
