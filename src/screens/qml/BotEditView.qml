pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Foundation
import Quillora.Window
import Quillora.Screens

// The sheet that edits one conversation's bot ("修改参数"): the request's address, the fixed
// context messages, the saved phrases and one row per request-body key. Everything is edited
// on the editor's copies; "保存" writes them through the conversation in one store
// transaction and closes, a refused save stays open with the store's text, "取消" drops them.
// Neither a click outside nor Escape closes it.
Popup {
    id: sheet

    // The conversation's ViewModel.
    required property var vm
    readonly property alias editor: botEditor

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 80, 760)
    height: parent.height - 60
    modal: true
    closePolicy: Popup.NoAutoClose
    // The keys come into the sheet, never left on the conversation under it.
    focus: true
    readonly property SheetKeys keys: SheetKeys {}
    onOpened: keys.give(contentItem)
    padding: 0
    font.family: Theme.fontFamily
    background: Rectangle {
        radius: 12
        color: Theme.appBkgColor
        border.width: 1
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    // Not `editor`: a row's own control may have a property of that name, which its handlers
    // would reach instead of this.
    BotEditor {
        id: botEditor
        viewModel: sheet.vm
    }

    Component.onCompleted: open()

    function save() {
        if (botEditor.save())
            GlobalKeys.showBotEditing = false;
    }
    function cancel() {
        GlobalKeys.showBotEditing = false;
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            objectName: "sheetHeader"
            Layout.fillWidth: true
            Layout.margins: 12
            KeyButton {
                objectName: "cancelButton"
                text: qsTr("取消")
                flat: true
                palette.buttonText: Theme.systemRed
                palette.windowText: Theme.systemRed
                onClicked: sheet.cancel()
                // Flat, it draws no background, so no ring of its own while it has the keys.
                FocusMark { objectName: "focusMark" }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("修改参数")
                color: Theme.systemLabel
                font.pixelSize: 17
                font.bold: true
            }
            KeyButton {
                id: saveButton
                objectName: "saveButton"
                text: qsTr("保存")
                enabled: botEditor.canSave
                palette.buttonText: "white"
                background: Rectangle {
                    implicitWidth: 80
                    implicitHeight: 36
                    radius: 8
                    color: Theme.brandOrange
                    opacity: saveButton.enabled ? (saveButton.down ? 0.8 : 1) : 0.4
                    // Apart from the button by a gap: the ring is of the button's own colour.
                    FocusMark { objectName: "focusMark"; target: saveButton; anchors.margins: -4; radius: 10 }
                }
                onClicked: sheet.save()
            }
        }

        Label {
            objectName: "blockText"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: text.length > 0
            text: botEditor.blockText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.brandOrange
            font.pixelSize: 13
            font.bold: true
        }

        // The store's text when the save was refused; the edits stay.
        Rectangle {
            objectName: "errorBanner"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 4
            visible: botEditor.errorText.length > 0
            implicitHeight: errorLabel.implicitHeight + 16
            radius: 8
            color: Theme.systemRed
            Label {
                id: errorLabel
                objectName: "errorText"
                anchors.fill: parent
                anchors.margins: 8
                text: botEditor.errorText
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: 13
            }
        }

        Flickable {
            id: flick
            objectName: "sheetContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: sections
                x: 16
                y: 8
                width: flick.width - 32
                spacing: 18

                SettingsSection {
                    objectName: "addressSection"
                    Layout.fillWidth: true
                    header: qsTr("通用参数")
                    Repeater {
                        model: [["Method", "method"], ["Scheme", "scheme"], ["Host", "host"], ["Path", "path"]]
                        delegate: ColumnLayout {
                            id: addressRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: addressRow.modelData[0]
                                color: Theme.systemLabel
                                font.pixelSize: 15
                                font.bold: true
                            }
                            Label {
                                objectName: "address_" + addressRow.modelData[1]
                                Layout.fillWidth: true
                                text: botEditor.address[addressRow.modelData[1]] || ""
                                wrapMode: Text.WrapAnywhere
                                color: Theme.systemLabel
                                font.pixelSize: 14
                            }
                        }
                    }
                }

                DefaultPromptsContext {
                    objectName: "contextSection"
                    Layout.fillWidth: true
                    messages: botEditor.contextMessages
                    enableDelete: true
                }

                CommonWordEditView {
                    objectName: "phraseSection"
                    Layout.fillWidth: true
                    phrases: botEditor.phrases
                    enableDelete: true
                }

                SettingsSection {
                    objectName: "paramSection"
                    Layout.fillWidth: true
                    header: qsTr("详细参数(可修改)")
                    Repeater {
                        model: botEditor.paramKeys
                        delegate: ColumnLayout {
                            id: paramRow
                            required property string modelData
                            readonly property string key: modelData
                            readonly property string value: botEditor.params[key] || ""
                            // The "maxTokens" range follows the model: read again on every change
                            // of the parameters, which are passed for that (a bare read of them can
                            // be compiled away).
                            readonly property var descriptor: paramRow.descriptorAt(botEditor.params)
                            readonly property string kind: paramRow.kindAt(botEditor.params)
                            function descriptorAt(params: var): var { return botEditor.descriptor(paramRow.key); }
                            function kindAt(params: var): string { return botEditor.controlKind(paramRow.key); }
                            objectName: "param_" + key
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                text: paramRow.key
                                color: Theme.systemLabel
                                font.pixelSize: 15
                                font.bold: true
                            }
                            // One editor a row, of the key's kind, made only for that kind.
                            Repeater {
                                model: paramRow.kind === "model" ? 1 : 0
                                delegate: RowLayout {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    Label {
                                        text: qsTr("选择模型")
                                        color: Theme.systemLabel
                                        font.pixelSize: 14
                                    }
                                    ComboBox {
                                        id: modelCombo
                                        objectName: "modelPicker"
                                        palette.button: Theme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)
                                        palette.buttonText: Theme.systemLabel
                                        Layout.fillWidth: true
                                        // As a script array: the linter's string list has no indexOf.
                                        readonly property var names: botEditor.modelNames
                                        model: modelCombo.names
                                        currentIndex: modelCombo.names.indexOf(paramRow.value)
                                        // A model the list does not know still shows its name.
                                        displayText: paramRow.value
                                        onActivated: index => botEditor.setParam(modelCombo.names[index], paramRow.key)
                                    }
                                }
                            }
                            Repeater {
                                model: paramRow.kind === "stop" ? 1 : 0
                                delegate: EditTextEditor {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    param: paramRow.descriptor
                                    value: paramRow.value
                                    onEdited: text => botEditor.setParam(text, paramRow.key)
                                }
                            }
                            Repeater {
                                model: paramRow.kind === "switch" ? 1 : 0
                                delegate: EditSwitch {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    param: paramRow.descriptor
                                    value: paramRow.value
                                    onEdited: text => botEditor.setParam(text, paramRow.key)
                                }
                            }
                            Repeater {
                                model: paramRow.kind === "slider" ? 1 : 0
                                delegate: EditSlider {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    param: paramRow.descriptor
                                    value: paramRow.value
                                    requestBody: true
                                    onEdited: text => botEditor.setParam(text, paramRow.key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
