import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// The screen of one conversation: the header, the message list with its empty state and
// export button, then the phrase strip, the model and context bar and the input bar. The
// conversation itself lives in the page's engine; this file lays it out.
ConversationPage {
    id: screen

    readonly property alias list: list
    readonly property alias inputBar: inputBar
    readonly property alias header: header
    readonly property alias saveDialog: saveDialog
    readonly property var vm: viewModel
    readonly property bool empty: !vm || vm.messages.count === 0

    clip: true
    transform: Shake {
        amount: 10
        shakesPerUnit: 3
        animatableData: shake.value
    }
    QtObject {
        id: shake
        property real value: GlobalKeys.shakeAttempts
        Behavior on value { NumberAnimation { duration: 400 } }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.chatListBkgColor
    }

    ConversationHeader {
        id: header
        objectName: "conversationHeader"
        width: parent.width
        page: screen
        onRenameRequested: renameDialog.open()
        onExportRequested: screen.exportImages()
    }

    Item {
        id: listArea
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: bottomBar.top }

        ListView {
            id: list
            objectName: "messageList"
            // Never below zero while the page has no size yet: a list of negative height would
            // make a delegate for every row.
            width: parent.width
            height: Math.max(0, parent.height)
            clip: true
            model: screen.vm ? screen.vm.messages : null
            boundsBehavior: Flickable.StopAtBounds
            // Rows scrolled out are kept and given the rows scrolled in: making a row is most of
            // what a scrolling frame costs.
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: MessageRowView {
                required property var model
                required property int index
                width: ListView.view.width
                // The last row grows as its answer streams in: its bottom stays in view.
                onImplicitHeightChanged: if (index === list.count - 1) Qt.callLater(screen.showLastRow)
                rowId: model.id
                sendText: model.sendText
                // While the answer streams it is shown through its parsed content alone: the
                // text grows with every chunk, and each copy of it into the row would cost
                // the script heap the whole answer again. The finished row takes it once.
                responseText: model.isInteractingWithChatGPT && model.markdownContent ? "" : model.responseText
                copyText: response => response ? model.responseText : model.sendText
                markdownContent: model.markdownContent
                streaming: model.isInteractingWithChatGPT
                usage: model.usage
                sendImageURLs: model.sendImageURLs
                responseImageURLs: model.responseImageURLs
                sendImage: model.sendImage
                responseImage: model.responseImage
                returnSuccess: model.returnSuccess
                responseError: model.responseError
                modelName: model.modelName
                isEditing: screen.isEditing
                selected: screen.selection.indexOf(rowId) >= 0
                onRetryRequested: again => screen.retryRow(rowId, again)
                onRemoveRequested: screen.removeRow(rowId)
                onTapped: {
                    screen.toggleSelection(rowId);
                    screen.hideKeyboard();
                }
            }
            // The first appearance opens the conversation at its end, before its first frame: the
            // list gets its size only after it is made, so it keeps to the end until the user
            // scrolls.
            property bool userMoved: false
            onMovementStarted: userMoved = true
            onHeightChanged: if (!userMoved) screen.showLastRow()
            onCountChanged: if (!userMoved) screen.showLastRow()
            Component.onCompleted: screen.showLastRow()

            // Clicks on the list's empty space take the keyboard from the editor; a row's own tap
            // does that for a click on the row.
            TapHandler {
                onTapped: point => {
                    if (!list.itemAt(point.position.x + list.contentX, point.position.y + list.contentY))
                        screen.hideKeyboard();
                }
            }
        }

        // A new row comes into view. A streamed chunk moves the list only when it makes the
        // last row taller (its height handler above), not for every chunk.
        Connections {
            target: screen.vm ? screen.vm.messages : null
            function onRowsInserted() { Qt.callLater(screen.showLastRow) }
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            width: parent.width - 40
            visible: screen.empty
            spacing: 0
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "☺"
                font.pixelSize: 50
                font.weight: Font.Medium
                color: Theme.gray180
            }
            Text {
                objectName: "emptyStateHint"
                width: parent.width
                padding: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.emptyStateHint
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.gray180
            }
        }

        BusyIndicator {
            objectName: "exportSpinner"
            anchors.centerIn: parent
            running: screen.exportImage
            visible: running
        }

        CircleButton {
            id: exportButton
            objectName: "exportButton"
            readonly property bool shown: screen.isEditing && screen.selection.length > 0
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: shown ? parent.width - width - 16 : parent.width + 16
            visible: x < parent.width
            bkgColor: Theme.brandOrange
            toolTipText: qsTr("导出成图片")
            Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            onClicked: screen.exportImages()
            Image {
                anchors.centerIn: parent
                width: 30; height: 30
                source: "qrc:/quillora/icons/text-below-photo.svg"
                sourceSize.width: 60
                sourceSize.height: 60
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: bars.implicitHeight + 24
        color: Theme.appBkgColor
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
        }
        Column {
            id: bars
            y: 12
            width: parent.width
            spacing: 2
            UserCommonWordsScrollView {
                objectName: "phraseStrip"
                width: parent.width
                page: screen
                visible: screen.commonWords.length > 0
                height: visible ? implicitHeight : 0
            }
            ChatlistKeyboardToolbarView {
                objectName: "keyboardToolbar"
                width: parent.width
                height: implicitHeight
                page: screen
                visible: screen.hasBot
            }
            InputToolbarView {
                id: inputBar
                objectName: "inputBar"
                width: parent.width
                page: screen
                imageurl: screen.avatarText
                list: list
                visible: screen.hasBot
            }
        }
    }

    UploadOverlay {
        objectName: "uploadOverlay"
        anchors.fill: parent
        vm: screen.vm
    }

    // The export's copy of the rows, built only while an export runs; the grab starts once it
    // has been laid out and drawn, and the picture goes to the save dialog.
    Loader {
        id: exportCopy
        objectName: "exportCopy"
        active: screen.exportImage
        width: listArea.width
        y: listArea.y
        z: -1
        sourceComponent: ExportableList {
            width: exportCopy.width
            color: Theme.chatListBkgColor
            model: screen.exportRows()
            delegate: MessageRowView {
                required property var modelData
                width: exportCopy.width
                rowId: modelData.id
                sendText: modelData.sendText
                responseText: modelData.responseText
                markdownContent: modelData.markdownContent
                usage: modelData.usage
                sendImageURLs: modelData.sendImageURLs
                responseImageURLs: modelData.responseImageURLs
                sendImage: modelData.sendImage
                responseImage: modelData.responseImage
                returnSuccess: modelData.returnSuccess
                responseError: modelData.responseError
                modelName: modelData.modelName
            }
        }
        onLoaded: waitForFrame.target = screen.Window.window
    }
    Connections {
        id: waitForFrame
        target: null
        function onFrameSwapped() {
            waitForFrame.target = null;
            screen.grabExportCopy();
        }
    }

    // "修改参数": the editor sheet over this conversation while the flag is up.
    Loader {
        id: botEditor
        objectName: "botEditor"
        active: GlobalKeys.showBotEditing && screen.hasBot && screen.current
        sourceComponent: BotEditView { vm: screen.vm }
    }

    ImageSaveDialog {
        id: saveDialog
        onFinished: (saved, outcome) => screen.imageExportSaved(saved, outcome === ImageSaver.NoFileChosen)
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("修改名称")
        font.family: Theme.fontFamily
        property string tempName
        onAboutToShow: nameField.text = tempName
        Column {
            spacing: 8
            Text {
                text: qsTr("修改对话的标题")
                font.family: Theme.fontFamily
                color: Theme.systemLabel
            }
            TextField {
                id: nameField
                objectName: "renameField"
                width: 260
                placeholderText: qsTr("修改名称")
                onTextEdited: renameDialog.tempName = text
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "renameOk"
                text: qsTr("确定")
                DialogButtonBox.buttonRole: Dialog.AcceptRole
            }
            Button {
                objectName: "renameCancel"
                text: qsTr("取消")
                DialogButtonBox.buttonRole: Dialog.RejectRole
            }
        }
        onAccepted: screen.rename(tempName)
        Component.onCompleted: tempName = screen.title
    }

    // After the row has been laid out anew, so its bottom is what comes into view.
    function showLastRow() {
        if (list.count > 0)
            list.positionViewAtIndex(list.count - 1, ListView.End);
    }

    function exportImages() {
        screen.startImageExport();
    }

    function grabExportCopy() {
        const copy = exportCopy.item;
        if (!copy)
            return;
        const ratio = Screen.devicePixelRatio;
        // A picture past the cap is refused before anything is drawn into memory for it.
        if (copy.contentHeight * copy.width * ratio * ratio > screen.maxExportPixels) {
            screen.exportGrabFailed();
            return;
        }
        copy.snapshot(RowImages.avatar("app_ios_icon"), image => {
            // Held by the dialog's property first: dismissing the notice runs bindings, and a
            // picture held only by script is let go of when one ends.
            saveDialog.image = image;
            if (screen.acceptExportImage(saveDialog.image))
                saveDialog.saveImage(saveDialog.image, screen.vm ? screen.vm.title : "");
            else
                saveDialog.image = undefined;
        });
    }
}
