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
    id: page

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
        page: page
        onRenameRequested: renameDialog.open()
        onExportRequested: page.exportImages()
    }

    Item {
        id: listArea
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: bottomBar.top }

        // Clicks on the list's empty space take the keyboard from the editor.
        MouseArea {
            anchors.fill: parent
            onClicked: page.hideKeyboard()
        }

        ListView {
            id: list
            objectName: "messageList"
            // Never below zero while the page has no size yet: a list of negative height would
            // make a delegate for every row.
            width: parent.width
            height: Math.max(0, parent.height)
            clip: true
            model: page.vm ? page.vm.messages : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: MessageRowView {
                required property var model
                required property int index
                width: ListView.view.width
                // The last row grows as its answer streams in: its bottom stays in view.
                onImplicitHeightChanged: if (index === list.count - 1) Qt.callLater(page.showLastRow)
                rowId: model.id
                sendText: model.sendText
                responseText: model.responseText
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
                isEditing: page.isEditing
                selected: page.selection.indexOf(rowId) >= 0
                onRetryRequested: again => page.retryRow(rowId, again)
                onRemoveRequested: page.removeRow(rowId)
                onTapped: {
                    page.toggleSelection(rowId);
                    page.hideKeyboard();
                }
            }
            // The first appearance opens the conversation at its end, before its first frame: the
            // list gets its size only after it is made, so it keeps to the end until the user
            // scrolls.
            property bool userMoved: false
            onMovementStarted: userMoved = true
            onHeightChanged: if (!userMoved) page.showLastRow()
            onCountChanged: if (!userMoved) page.showLastRow()
            Component.onCompleted: page.showLastRow()
        }

        Connections {
            target: page.vm ? page.vm.messages : null
            // A streamed chunk changes the last row: keep its bottom in view.
            function onDataChanged(topLeft) {
                if (topLeft.row === list.count - 1)
                    Qt.callLater(page.showLastRow);
            }
            function onRowsInserted() { Qt.callLater(page.showLastRow) }
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            width: parent.width - 40
            visible: page.empty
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
                text: page.emptyStateHint
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.gray180
            }
        }

        BusyIndicator {
            objectName: "exportSpinner"
            anchors.centerIn: parent
            running: page.exportImage
            visible: running
        }

        CircleButton {
            id: exportButton
            objectName: "exportButton"
            readonly property bool shown: page.isEditing && page.selection.length > 0
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: shown ? parent.width - width - 16 : parent.width + 16
            visible: x < parent.width
            bkgColor: Theme.brandOrange
            toolTipText: qsTr("导出成图片")
            Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            onClicked: page.exportImages()
            Image {
                anchors.centerIn: parent
                width: 30; height: 30
                source: "qrc:/quillora/icons/text-below-photo.svg"
                sourceSize: Qt.size(60, 60)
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
                page: page
                visible: page.commonWords.length > 0
                height: visible ? implicitHeight : 0
            }
            ChatlistKeyboardToolbarView {
                objectName: "keyboardToolbar"
                width: parent.width
                height: implicitHeight
                page: page
                visible: page.hasBot
            }
            InputToolbarView {
                id: inputBar
                objectName: "inputBar"
                width: parent.width
                page: page
                imageurl: page.avatarText
                list: list
                visible: page.hasBot
            }
        }
    }

    UploadOverlay {
        objectName: "uploadOverlay"
        anchors.fill: parent
        vm: page.vm
    }

    // The export's copy of the rows, built only while an export runs; the grab starts once it
    // has been laid out and drawn, and the picture goes to the save dialog.
    Loader {
        id: exportCopy
        objectName: "exportCopy"
        active: page.exportImage
        width: listArea.width
        y: listArea.y
        z: -1
        sourceComponent: ExportableList {
            width: exportCopy.width
            model: page.exportRows()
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
        onLoaded: waitForFrame.target = page.Window.window
    }
    Connections {
        id: waitForFrame
        target: null
        function onFrameSwapped() {
            waitForFrame.target = null;
            page.grabExportCopy();
        }
    }

    ImageSaveDialog {
        id: saveDialog
        onFinished: saved => page.imageExportSaved(saved)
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
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "renameCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: page.rename(tempName)
        Component.onCompleted: tempName = page.title
    }

    // After the row has been laid out anew, so its bottom is what comes into view.
    function showLastRow() {
        if (list.count > 0)
            list.positionViewAtIndex(list.count - 1, ListView.End);
    }

    function exportImages() {
        page.startImageExport();
    }

    function grabExportCopy() {
        const copy = exportCopy.item;
        if (!copy)
            return;
        const ratio = Screen.devicePixelRatio;
        // A picture past the cap is refused before anything is drawn into memory for it.
        if (copy.contentHeight * copy.width * ratio * ratio > page.maxExportPixels) {
            page.exportGrabFailed();
            return;
        }
        copy.snapshot(RowImages.avatar("app_ios_icon"), image => {
            if (page.acceptExportImage(image))
                saveDialog.saveImage(image, page.vm ? page.vm.title : "");
        });
    }
}
