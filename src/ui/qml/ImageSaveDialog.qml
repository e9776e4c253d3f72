import QtQuick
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
    onAccepted: {
        const result = ImageSaver.save(image, selectedFile);
        image = undefined;
        finished(result.saved, result.outcome, result.error);
    }
    onRejected: {
        image = undefined;
        finished(false, ImageSaver.NoFileChosen, "");
    }
}
