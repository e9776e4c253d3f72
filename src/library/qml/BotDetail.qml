import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Window
import Quillora.Screens
import Quillora.Library

// The detail screen of a template or gallery bot: its name (renamed with "确认"), its fixed
// context messages and phrases read-only, its stored exchanges as preview rows, its type and
// its request with the body; "使用" starts a conversation from it. One list holds it all: the
// preview rows are its rows, the other sections its header and footer, so only the rows in
// view are made.
Item {
    id: view

    property alias page: page.page
    property alias botId: page.botId
    readonly property BotDetailPage controller: page
    readonly property alias list: list

    BotDetailPage { id: page }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        BotDetailList {
            id: list
            detail: page
            focusHolder: view
            // A highlight chasing the current row's size would keep the window drawing.
            highlightFollowsCurrentItem: false
            objectName: "detailList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: page.viewModel ? page.viewModel.messages : null
            // The header settles its height after its first frame: the screen opens at its top.
            property bool userMoved: false
            onMovementStarted: userMoved = true
            onContentHeightChanged: if (!userMoved) positionViewAtBeginning()

            header: ColumnLayout {
                id: top
                readonly property BotDetailPage detail: (top.ListView.view as BotDetailList).detail
                width: top.ListView.view.width
                spacing: 18

                Item { implicitHeight: 12 }

                SettingsSection {
                    objectName: "nameSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    header: qsTr("名称")
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        TextArea {
                            id: nameEditor
                            TextEditMenu { editor: nameEditor }
                            objectName: "nameEditor"
                            Layout.fillWidth: true
                            // Two lines at the most.
                            Layout.maximumHeight: Math.ceil(font.pixelSize * 1.5 * 2 + topPadding + bottomPadding)
                            text: top.detail.initialName
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            color: Theme.systemLabel
                            font.family: Theme.fontFamily
                            font.pixelSize: 19
                            font.bold: true
                            background: null
                        }
                        Button {
                            objectName: "confirmButton"
                            text: qsTr("确认")
                            // Taking the focus on a press would take it from the editor first,
                            // which disables the button before the click lands.
                            focusPolicy: Qt.NoFocus
                            enabled: nameEditor.activeFocus
                            opacity: enabled ? 1 : 0.5
                            Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                            font.family: Theme.fontFamily
                            onClicked: {
                                const name = nameEditor.text;
                                (top.ListView.view as BotDetailList).focusHolder.forceActiveFocus();
                                top.detail.confirmRename(name);
                            }
                        }
                    }
                }

                DefaultPromptsContext {
                    objectName: "contextSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: top.detail.hasRecord
                    messages: top.detail.contextMessages
                    enableDelete: false
                }

                CommonWordEditView {
                    objectName: "phraseSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: top.detail.hasRecord && top.detail.hasPhrases
                    phrases: top.detail.phrases
                    enableDelete: false
                }

                ColumnLayout {
                    objectName: "previewHeader"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: top.detail.viewModel !== null
                    spacing: 6
                    Label {
                        Layout.leftMargin: 4
                        text: qsTr("内置对话")
                        color: Theme.systemLabel
                        opacity: 0.6
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.bold: true
                    }
                    Label {
                        objectName: "noPreview"
                        Layout.leftMargin: 4
                        visible: top.ListView.view.count === 0
                        text: qsTr("暂无")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }

            delegate: Item {
                id: previewRow
                required property var model
                width: ListView.view.width
                implicitHeight: row.implicitHeight
                height: implicitHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    radius: 10
                    color: Theme.chatListBkgColor
                }
                MessageRowView {
                    id: row
                    x: 16
                    width: parent.width - 32
                    rowId: previewRow.model.id
                    sendText: previewRow.model.sendText
                    responseText: previewRow.model.responseText
                    markdownContent: previewRow.model.markdownContent
                    usage: previewRow.model.usage
                    sendImageURLs: previewRow.model.sendImageURLs
                    responseImageURLs: previewRow.model.responseImageURLs
                    sendImage: previewRow.model.sendImage
                    responseImage: previewRow.model.responseImage
                    returnSuccess: previewRow.model.returnSuccess
                    responseError: previewRow.model.responseError
                    modelName: previewRow.model.modelName
                }
            }

            footer: ColumnLayout {
                id: bottom
                readonly property BotDetailPage detail: (bottom.ListView.view as BotDetailList).detail
                // A script object: a key it lacks reads as undefined.
                readonly property var request: bottom.detail.request
                width: bottom.ListView.view.width
                spacing: 18

                Item { implicitHeight: 2 }

                SettingsSection {
                    objectName: "typeSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    header: qsTr("类型")
                    Label {
                        objectName: "typeText"
                        text: bottom.detail.typeText
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }

                SettingsSection {
                    objectName: "requestSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    header: qsTr("参数")
                    Repeater {
                        // Each row with its value: the rows cannot bind the footer's id.
                        model: bottom.request.method === undefined ? []
                             : [["METHOD", "method"], ["SCHEME", "scheme"], ["HOST", "host"], ["PATH", "path"]]
                                   .map(row => [row[0], row[1], bottom.request[row[1]]])
                        delegate: RowLayout {
                            id: requestRow
                            required property var modelData
                            objectName: "request_" + modelData[1]
                            Layout.fillWidth: true
                            Label {
                                text: requestRow.modelData[0]
                                color: Theme.systemLabel
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.bold: true
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                objectName: "requestValue"
                                text: requestRow.modelData[2]
                                color: Theme.systemLabel
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                            }
                        }
                    }
                    AnswerText {
                        objectName: "requestBody"
                        Layout.fillWidth: true
                        visible: bottom.detail.bodyMarkdown.length > 0
                        selectable: false
                        text: bottom.detail.bodyMarkdown
                    }
                }

                Item { implicitHeight: 8 }
            }
        }

        Button {
            objectName: "useButton"
            Layout.fillWidth: true
            Layout.margins: 12
            text: qsTr("使用")
            highlighted: true
            font.family: Theme.fontFamily
            font.pixelSize: 15
            onClicked: page.startChat()
        }
    }
}
