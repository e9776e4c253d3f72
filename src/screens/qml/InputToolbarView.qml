pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quillora.Chat
import Quillora.Ui
import Quillora.Screens

// The bottom row of the conversation: the user's picture (or the live-voice mark), the
// editor, the picture control for the vision model, and send or stop. Return sends, and so
// does Shift-Return (the send hot key, taken here so other editors keep it); Alt-Return
// starts a new line; while an input method composes, Return only commits its text.
Item {
    id: root

    // The conversation's controller.
    required property ConversationPage page
    property string imageurl
    // The message list, brought to its last row when a message goes.
    property ListView list
    // How far above this bar the screen's bottom bar begins: the key prompt floats above it,
    // not over the context bar's chips.
    property real promptLift: 0
    // The page may go first when both are torn down.
    readonly property ViewModel vm: page ? page.viewModel : null
    readonly property alias editor: editorView.editor
    readonly property bool streaming: vm ? vm.isLastMessageStreaming : false
    readonly property bool canSend: vm ? vm.inputMessage.trim().length > 0 : false
    readonly property bool liveChat: vm ? vm.liveChatMode : false

    implicitHeight: Math.max(editorView.implicitHeight, 40)

    Row {
        id: bar
        x: 10
        width: root.width - 20
        height: root.height
        spacing: 8

        Item {
            id: badge
            objectName: "userBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: root.liveChat ? 40 : (badgeKind === "" ? 0 : 30)
            height: root.liveChat ? 50 : 30
            readonly property string badgeKind: root.imageurl === "quillora_icon" ? "logo"
                                              : (root.imageurl.startsWith("http") && String(RowImages.source(root.imageurl, false)).length > 0) ? "picture" : ""
            // Made while the live voice is on: its texts fit themselves by trying one font size
            // after another, each opened on the window's thread.
            Repeater {
                model: root.liveChat ? 1 : 0
                delegate: AudioDotAnimation {
                    objectName: "liveSpeech"
                    anchors.fill: parent
                }
            }
            Image {
                objectName: "logo"
                anchors.centerIn: parent
                width: 30; height: 24
                visible: !root.liveChat && badge.badgeKind === "logo"
                source: RowImages.avatar("quillora_icon")
                sourceSize.width: 60
                sourceSize.height: 48
                fillMode: Image.PreserveAspectFit
            }
            RoundedClip {
                anchors.fill: parent
                radius: 15
                visible: !root.liveChat && badge.badgeKind === "picture"
                Image {
                    objectName: "picture"
                    anchors.fill: parent
                    source: badge.badgeKind === "picture" ? RowImages.source(root.imageurl, false) : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
            }
        }

        TextEditorView {
            id: editorView
            objectName: "inputEditor"
            anchors.verticalCenter: parent.verticalCenter
            width: bar.width - badge.width - attach.width - sendStop.width - bar.spacing * 3
            text: root.vm ? root.vm.inputMessage : ""
            onEdited: text => { if (root.vm) root.vm.inputMessage = text }
        }

        Item {
            id: attach
            anchors.verticalCenter: parent.verticalCenter
            visible: root.page ? root.page.acceptsImages : false
            width: visible ? 34 : 0
            height: 34
            readonly property var images: root.vm ? root.vm.inputImageURLs : []
            AbstractButton {
                objectName: "attachButton"
                anchors.fill: parent
                Accessible.name: qsTr("输入图片")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("输入图片")
                hoverEnabled: true
                onClicked: root.togglePicker()
                contentItem: Item {
                    Text {
                        anchors.centerIn: parent
                        visible: attach.visible && attach.images.length === 0
                        // Laid out only while it shows: the emoji font's pictures are decoded
                        // anew for each layout.
                        text: visible ? "🖼" : ""
                        font.pixelSize: 24
                        color: Theme.inkNavy
                    }
                    RoundedClip {
                        anchors.centerIn: parent
                        width: 30; height: 30
                        radius: 6
                        visible: attach.images.length > 0
                        Image {
                            objectName: "attachedThumbnail"
                            anchors.fill: parent
                            source: attach.images.length > 0 ? attach.images[0] : ""
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 60
                            sourceSize.height: 60
                            asynchronous: true
                        }
                    }
                }
                background: FocusMark { target: parent }
            }
        }

        Item {
            id: sendStop
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.liveChat
            width: visible ? 34 : 0
            height: 34
            RoundButton {
                objectName: "stopButton"
                anchors.fill: parent
                // A click leaves the keyboard in the editor; Tab still reaches the button.
                focusPolicy: Qt.TabFocus
                visible: root.streaming
                Accessible.name: qsTr("停止")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("停止")
                hoverEnabled: true
                onClicked: root.vm.stop()
                background: Rectangle {
                    radius: width / 2
                    color: "#FF3B30"
                    FocusMark { target: parent.parent; radius: width / 2; border.color: Theme.systemLabel }
                }
                contentItem: Item {
                    Rectangle { anchors.centerIn: parent; width: 12; height: 12; radius: 2; color: "white" }
                }
            }
            RoundButton {
                objectName: "sendButton"
                anchors.fill: parent
                // A click leaves the keyboard in the editor; Tab still reaches the button.
                focusPolicy: Qt.TabFocus
                visible: !root.streaming
                enabled: root.canSend
                Accessible.name: qsTr("发送")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("发送")
                hoverEnabled: true
                onClicked: root.send()
                background: Rectangle {
                    radius: width / 2
                    color: Theme.brandOrange
                    opacity: parent.enabled ? 1 : 0.4
                    FocusMark { target: parent.parent; radius: width / 2; border.color: Theme.systemLabel }
                }
                contentItem: Text {
                    text: "➤"
                    rotation: -45
                    color: "white"
                    font.pixelSize: 16
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // Made on the first click of the picture button, then kept.
    property FileDialog picker: null
    Component {
        id: pickerComponent
        FileDialog {
            title: qsTr("输入图片")
            fileMode: FileDialog.OpenFile
            nameFilters: [qsTr("图片") + " (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.heif *.PNG *.JPG *.JPEG *.HEIC *.HEIF)"]
            onAccepted: root.page.attachImages([selectedFile])
        }
    }
    function togglePicker() {
        if (!picker)
            picker = pickerComponent.createObject(root) as FileDialog;
        if (picker.visible)
            picker.close();
        else
            picker.open();
    }

    Connections {
        target: root.page
        function onKeyboardHidden() { root.editor.focus = false }
    }

    // A send refused for want of a key: one tap opens the settings, where it is entered.
    Button {
        id: keyPrompt
        objectName: "keyPrompt"
        readonly property bool needed: root.vm && root.vm.input ? root.vm.input.keyNeeded : false
        visible: needed
        anchors.horizontalCenter: parent.horizontalCenter
        y: -root.promptLift - height - 6
        z: 2
        text: qsTr("未填写 API Key，点此打开设置")
        font.family: Theme.fontFamily
        font.pixelSize: 13
        leftPadding: 12
        rightPadding: 12
        contentItem: Text {
            text: keyPrompt.text
            font: keyPrompt.font
            // Dark on the brand orange: white on it reads at 3:1 only.
            color: "#1c1c1e"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: keyPrompt.down ? Qt.darker(Theme.brandOrange, 1.15) : Theme.brandOrange
        }
        onClicked: {
            // The prompt hides at once; the sheet gives the keys back to whatever had them
            // when it opened, so that must be the editor, where the unsent text waits.
            root.editor.forceActiveFocus()
            root.vm.input.openKeySettings()
        }
    }

    // The editor's cursor blinks for a while after the last key or click, then rests solid, as
    // the desktop's own editors do: each blink draws a frame of the whole window, and a window
    // left alone should draw none. The editor's own cursor would blink without end.
    Component {
        id: restingCursor
        Rectangle {
            objectName: "editorCursor"
            width: 2
            color: root.editor.color
            visible: root.editor.activeFocus && (blink.resting || blink.shown)
        }
    }
    CursorBlink {
        id: blink
        objectName: "cursorBlink"
        // Untyped: Qt 6.4 describes the style hints to the linter as a plain QObject.
        readonly property var styleHints: Qt.styleHints
        // Twenty half periods: ten seconds at the usual rate.
        halfPeriod: styleHints.cursorFlashTime / 2
        halfPeriods: 20
    }
    Connections {
        target: root.editor
        function onActiveFocusChanged() { blink.wake(root.editor.activeFocus) }
        function onTextChanged() { blink.wake(root.editor.activeFocus) }
        function onCursorPositionChanged() { blink.wake(root.editor.activeFocus) }
        // After the focus change that set it: the editor starts its own blinking after that.
        function onCursorVisibleChanged() {
            if (root.editor.cursorVisible)
                Qt.callLater(root.hideOwnCursor);
        }
    }

    function hideOwnCursor() {
        editor.cursorVisible = false;
    }

    function send() {
        if (!canSend || !vm)
            return;
        // The editor keeps the focus: on a desktop the next message is typed right away.
        if (list && list.count > 0)
            list.positionViewAtEnd();
        vm.submitInput();
    }

    function handleKey(event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return;
        event.accepted = true;
        // The input method's text is committed by this Return; nothing else happens.
        if (editor.inputMethodComposing) {
            Qt.inputMethod.commit();
            return;
        }
        if (event.modifiers & Qt.AltModifier) {
            editor.insert(editor.cursorPosition, "\n");
            return;
        }
        send();
    }

    Component.onCompleted: {
        editor.Keys.pressed.connect(handleKey);
        editor.cursorDelegate = restingCursor;
        editor.cursorVisible = false;
    }
}
