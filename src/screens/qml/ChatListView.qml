pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillora.Chat
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// The screen of one conversation: the header, the message list with its empty state and
// export button, then the phrase strip, the model and context bar and the input bar. The
// conversation itself lives in the page's engine; this file lays it out.
Item {
    id: view

    // The window's page (a chat page with its bot) or a stored conversation's id, and whether
    // this is the detail column's screen: the controller's inputs.
    property alias page: screen.page
    property alias botId: screen.botId
    property alias current: screen.current
    readonly property ConversationPage controller: screen
    readonly property alias list: list
    readonly property alias inputBar: inputBar
    readonly property alias header: header
    readonly property alias saveDialog: saveDialog
    readonly property ViewModel vm: screen.viewModel
    readonly property bool empty: !vm || vm.messages.count === 0

    ConversationPage {
        id: screen
        shown: view.visible
        window: view.Window.window
        // A conversation opens with its editor focused, ready for typing.
        onBotChanged: view.focusEditorLater()
    }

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
        onRenameRequested: view.openRenameDialog()
        onExportRequested: view.exportImages()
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
            model: view.vm ? view.vm.messages : null
            boundsBehavior: Flickable.StopAtBounds
            // Rows scrolled out are kept and given the rows scrolled in: making a row is most of
            // what a scrolling frame costs.
            reuseItems: true
            // A Tab stop of its own, so Home, End and the page keys reach it from the keyboard.
            activeFocusOnTab: true
            keyNavigationEnabled: false
            // No current row: the view would animate its highlight to that row's height at
            // 400 px a second, a minute of frames for a long answer, and would keep the row
            // made while it is out of sight. A new model makes row 0 current again (and opens at
            // its end).
            currentIndex: -1
            highlightFollowsCurrentItem: false
            onModelChanged: {
                currentIndex = -1;
                following = true;
            }
            ScrollBar.vertical: ScrollBar {
                id: bar
                objectName: "messageScrollBar"
                policy: ScrollBar.AsNeeded
                // A drag moves no flick: the list stops following while the bar is held.
                onPressedChanged: pressed ? (list.following = false) : list.endBarDrag()
                // Rows not yet made have estimated heights, so the handle at an end is not the
                // content's end: the end row is laid out at its edge instead.
                onPositionChanged: if (pressed) list.keepBarEnd()
            }
            delegate: MessageRowView {
                // Each role the row shows comes in as its own required property: a role renamed
                // in the model fails when the row is made, not as an undefined value later.
                // The row's id ("id" names no property) and the growing answer text are read
                // from the model object itself.
                required property var model
                required property int index
                required property bool isInteractingWithChatGPT
                required sendText
                required markdownContent
                required usage
                required sendImageURLs
                required responseImageURLs
                required sendImage
                required responseImage
                required returnSuccess
                required responseError
                required modelName
                width: ListView.view.width
                // The last row grows as its answer streams in: its bottom stays in view while
                // the list follows.
                onImplicitHeightChanged: if (index === list.count - 1 && list.following) view.showLastRowLater()
                rowId: model.id
                // While the answer streams it is shown through its parsed content alone: the
                // text grows with every chunk, and each copy of it into the row would cost
                // the script heap the whole answer again. The finished row takes it once.
                responseText: isInteractingWithChatGPT && markdownContent ? "" : model.responseText
                copyText: response => response ? model.responseText : sendText
                streaming: isInteractingWithChatGPT
                isEditing: screen.isEditing
                selected: screen.selection.length > 0 && screen.isSelected(rowId)
                onRetryRequested: again => screen.retryRow(rowId, again)
                onRemoveRequested: screen.removeRow(rowId)
                onTapped: {
                    screen.toggleSelection(rowId);
                    screen.hideKeyboard();
                }
            }
            // The list follows its end (a conversation opens there, an answer grows there) until
            // the user scrolls away from it, and again once they scroll back or send.
            property bool following: true
            function followIfAtEnd() {
                following = atYEnd || contentY + height >= originY + contentHeight - 2;
            }
            readonly property bool barAtTop: bar.position <= 0.0005
            readonly property bool barAtBottom: bar.position + bar.size >= 0.9995
            property bool keepingBarEnd: false
            function keepBarEnd() {
                if (keepingBarEnd || count === 0)
                    return;
                keepingBarEnd = true;
                if (barAtTop)
                    positionViewAtBeginning();
                else if (barAtBottom)
                    positionViewAtIndex(count - 1, ListView.End);
                keepingBarEnd = false;
            }
            // Let go at the bottom, the list follows the end again; at the top it shows the
            // first row's top.
            function endBarDrag() {
                if (barAtBottom)
                    view.followEnd();
                else if (barAtTop)
                    view.showFirstRow();
                else
                    followIfAtEnd();
            }
            onMovementStarted: following = false
            onMovementEnded: followIfAtEnd()
            onHeightChanged: view.showLastRow()
            onCountChanged: view.showLastRow()
            // A row above the last one that grows or shrinks (laid out anew at the list's width,
            // its text laid out late) moves the end while the list follows: it is brought back
            // in the same layout, before the frame shows it.
            onContentHeightChanged: if (following && lastRowInView()) view.showLastRow()
            function lastRowInView() {
                const last = itemAtIndex(count - 1);
                return last !== null && last.y < contentY + height;
            }
            Component.onCompleted: view.showLastRow()

            // A notch of the wheel moves the list by the desktop's lines per notch; a touchpad
            // moves it by its own pixels.
            MouseArea {
                objectName: "wheelArea"
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: wheel => {
                    const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y
                             : wheel.angleDelta.y / 120 * view.wheelStep;
                    if (dy === 0) {
                        wheel.accepted = false;
                        return;
                    }
                    view.scrollBy(-dy);
                }
            }

            // Clicks on the list's empty space take the keyboard from the editor; a row's own tap
            // does that for a click on the row.
            TapHandler {
                onTapped: point => {
                    if (!list.itemAt(point.position.x + list.contentX, point.position.y + list.contentY))
                        screen.hideKeyboard();
                }
            }
        }

        // A stop in a row that Tab reaches (a chip of a long answer) is scrolled into view with
        // its ring; one the user clicked is in view already and stays where it is.
        Connections {
            target: view.Window.window
            function onActiveFocusItemChanged() { view.revealFocus() }
        }

        FocusMark {
            objectName: "messageListFocusMark"
            target: list
            anchors.margins: 0
            radius: 0
        }

        // A new row (a message sent) comes into view, and the list follows again. A streamed
        // chunk moves the list only when it makes the last row taller (its height handler
        // above), not for every chunk.
        Connections {
            target: view.vm ? view.vm.messages : null
            function onRowsInserted() {
                list.following = true;
                view.showLastRowLater();
            }
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            width: parent.width - 40
            visible: view.empty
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

        // Made while an export runs, and in select mode, which alone shows them.
        Repeater {
            model: screen.exportImage ? 1 : 0
            delegate: BusyIndicator {
                objectName: "exportSpinner"
                anchors.centerIn: parent
                running: true
            }
        }

        Repeater {
            model: screen.isEditing ? 1 : 0
            delegate: CircleButton {
                id: exportButton
                objectName: "exportButton"
                readonly property bool shown: screen.isEditing && screen.selection.length > 0
                focusPolicy: shown ? Qt.StrongFocus : Qt.NoFocus
                anchors.bottom: parent ? parent.bottom : undefined
                anchors.bottomMargin: 16
                x: shown ? listArea.width - width - 16 : listArea.width + 16
                visible: x < listArea.width
                bkgColor: Theme.brandOrange
                toolTipText: qsTr("导出成图片")
                Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                onClicked: view.exportImages()
                Image {
                    anchors.centerIn: parent
                    width: 30; height: 30
                    source: "qrc:/quillora/icons/text-below-photo.svg"
                    sourceSize.width: 60
                    sourceSize.height: 60
                }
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
                visible: screen.phrases.count > 0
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
                promptLift: y + bars.y
                visible: screen.hasBot
            }
        }
    }

    // Made while a picture is prepared, as the overlay shows only then.
    Repeater {
        model: view.vm !== null && view.vm.uploadImageProgress !== undefined && view.vm.uploadImageProgress !== null ? 1 : 0
        delegate: UploadOverlay {
            objectName: "uploadOverlay"
            width: view.width
            height: view.height
            vm: view.vm
        }
    }

    // The export's copy of the rows, built only while an export runs; the grab starts once it
    // has been laid out and drawn, and the picture goes to the save dialog.
    Loader {
        id: exportCopy
        objectName: "exportCopy"
        width: listArea.width
        y: listArea.y
        z: -1
        // Made from its own file with the rows of this export: a component of this file could
        // not be made by the loader.
        readonly property bool wanted: screen.exportImage
        onWantedChanged: {
            if (wanted)
                setSource(Qt.resolvedUrl("ExportCopy.qml"), { rows: screen.exportRows() });
            else
                source = "";
        }
        onLoaded: waitForFrame.target = view.Window.window
    }
    Connections {
        id: waitForFrame
        target: null
        function onFrameSwapped() {
            waitForFrame.target = null;
            view.grabExportCopy();
        }
    }

    // "修改参数": the editor sheet over this conversation while the flag is up.
    Loader {
        id: botEditor
        objectName: "botEditor"
        // Made anew for each engine it edits, from its own file (a component of this file
        // could not be made by the loader).
        readonly property ViewModel engine: GlobalKeys.showBotEditing && screen.hasBot && screen.current ? view.vm : null
        onEngineChanged: follow()
        Component.onCompleted: follow()
        function follow() {
            if (engine)
                setSource(Qt.resolvedUrl("BotEditView.qml"), { vm: engine });
            else
                source = "";
        }
    }

    ImageSaveDialog {
        id: saveDialog
        onFinished: (saved, outcome) => screen.imageExportSaved(saved, outcome === ImageSaver.NoFileChosen)
    }

    // "修改名称": made the first time it is asked for, then kept.
    property Dialog renameDialog: null
    Component {
        id: renameComponent
        Dialog {
            id: dialog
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
                    TextEditMenu { editor: nameField }
                    objectName: "renameField"
                    width: 260
                    placeholderText: qsTr("修改名称")
                    focus: true
                    onTextEdited: dialog.tempName = text
                    // Return confirms, as "OK" does.
                    onAccepted: dialog.accept()
                }
            }
            footer: DialogButtonBox {
                KeyButton {
                    objectName: "renameOk"
                    text: qsTr("确定")
                    DialogButtonBox.buttonRole: Dialog.AcceptRole
                }
                KeyButton {
                    objectName: "renameCancel"
                    text: qsTr("取消")
                    DialogButtonBox.buttonRole: Dialog.RejectRole
                }
            }
            onAccepted: screen.rename(tempName)
            Component.onCompleted: tempName = screen.title
        }
    }
    function openRenameDialog() {
        if (!renameDialog)
            renameDialog = renameComponent.createObject(view) as Dialog;
        renameDialog.open();
    }

    Component.onCompleted: focusEditorLater()
    function focusEditorLater() {
        Qt.callLater(focusEditor);
    }
    function focusEditor() {
        if (screen.hasBot && inputBar.visible)
            inputBar.editor.forceActiveFocus();
    }

    // The distance of one wheel notch: the desktop's lines per notch, of the answers' lines.
    // Read through an untyped holder: Qt 6.4 describes the style hints to the linter as a
    // plain QObject.
    readonly property var styleHints: Qt.styleHints
    readonly property real wheelStep: styleHints.wheelScrollLines * 20

    // The keys of a reader: to the first or last message, a page up or down. The editor keeps
    // Home and End for its own text.
    Keys.onPressed: event => {
        const inEditor = inputBar.editor.activeFocus;
        if (event.key === Qt.Key_PageUp)
            scrollBy(-list.height * 0.9);
        else if (event.key === Qt.Key_PageDown)
            scrollBy(list.height * 0.9);
        else if (event.key === Qt.Key_Home && !inEditor)
            showFirstRow();
        else if (event.key === Qt.Key_End && !inEditor)
            followEnd();
        else
            return;
        event.accepted = true;
    }

    // Once per frame, however many rows asked.
    function showLastRowLater() {
        Qt.callLater(showLastRow);
    }

    // After the row has been laid out anew, so its bottom is what comes into view. Rows above
    // it that changed height since the last layout (a new width, text laid out late) would
    // leave it where they had put it: the list lays them out first.
    function showLastRow() {
        if (list.count > 0 && list.following) {
            list.forceLayout();
            list.positionViewAtIndex(list.count - 1, ListView.End);
        }
    }

    function revealFocus() {
        const window = view.Window.window;
        const item = window ? window.activeFocusItem : null;
        if (!item || !list.contentItem)
            return;
        let p = item.parent;
        while (p && p !== list.contentItem)
            p = p.parent;
        if (!p)
            return;
        // The ring is drawn a little outside the stop.
        const margin = 8;
        const top = item.mapToItem(list.contentItem, 0, 0).y - margin;
        const bottom = top + item.height + 2 * margin;
        const viewTop = list.contentY;
        const viewBottom = list.contentY + list.height;
        if (top >= viewTop && bottom <= viewBottom)
            return;
        // A stop taller than the view (a long text) that shows in part is left as it is.
        if (bottom - top > list.height && bottom > viewTop && top < viewBottom)
            return;
        list.cancelFlick();
        list.following = false;
        list.contentY = top < viewTop ? top : bottom - list.height;
        list.followIfAtEnd();
    }

    function followEnd() {
        list.following = true;
        showLastRow();
    }

    function showFirstRow() {
        list.following = false;
        list.positionViewAtBeginning();
    }

    // Moves the list by dy, within its ends; at the end it follows again.
    function scrollBy(dy) {
        if (list.count === 0)
            return;
        list.cancelFlick();
        const top = list.originY;
        const bottom = Math.max(top, list.originY + list.contentHeight - list.height);
        const y = Math.max(top, Math.min(bottom, list.contentY + dy));
        if (y <= top && dy < 0) {
            showFirstRow();
            return;
        }
        // The rows' heights below are estimates until they are made: the bottom is reached by
        // following the end, not by a position that may fall short of it.
        if (y >= bottom && dy > 0) {
            followEnd();
            return;
        }
        // Not followed back while it moves: the rows it makes may change the content's height.
        list.following = false;
        list.contentY = y;
        list.followIfAtEnd();
        if (list.following)
            showLastRow();
    }

    function exportImages() {
        screen.startImageExport();
    }

    function grabExportCopy() {
        const copy = exportCopy.item as ExportableList;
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
                saveDialog.saveImage(saveDialog.image, view.vm ? view.vm.title : "");
            else
                saveDialog.image = undefined;
        });
    }
}
