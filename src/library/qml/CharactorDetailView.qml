import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Screens
import Quillora.Library

// One character in the detail column: its name, its description, its prompt ("咒语") with the
// copy button and its phrases, read-only; "开始聊天" below starts a conversation with it.
Item {
    id: screen

    required property var page
    readonly property alias detail: detail
    readonly property alias sections: sections

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    CharactorDetail {
        id: detail
        page: screen.page
    }

    component SectionHeader: Label {
        color: Theme.systemLabel
        opacity: 0.6
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                id: sections
                objectName: "detailSections"
                width: scroller.availableWidth
                spacing: 8

                SectionHeader {
                    objectName: "nameHeader"
                    Layout.topMargin: 16
                    Layout.leftMargin: 20
                    text: qsTr("角色名字")
                }
                RowLayout {
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8
                    Text {
                        objectName: "detailEmoji"
                        Layout.alignment: Qt.AlignVCenter
                        visible: detail.hasEmoji
                        text: detail.emoji
                        font.pixelSize: 25
                        font.family: Theme.emojiFontFamily
                    }
                    Text {
                        objectName: "detailName"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        verticalAlignment: Text.AlignVCenter
                        text: detail.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Medium
                    }
                }

                SectionHeader {
                    objectName: "signatureHeader"
                    visible: detail.signature.length > 0
                    Layout.topMargin: 12
                    Layout.leftMargin: 20
                    text: qsTr("说明")
                }
                Text {
                    objectName: "detailSignature"
                    visible: detail.signature.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    text: detail.signature
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }

                ColumnLayout {
                    Layout.topMargin: 12
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 4
                    Text {
                        objectName: "promptHeader"
                        text: qsTr("🔮 咒语")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Medium
                    }
                    Text {
                        objectName: "promptExplanation"
                        Layout.fillWidth: true
                        text: qsTr("我是由下面这个咒语创建的。咒语也叫「提示词」或者 Prompt。一个好的咒语能极大激发 GPT 的能力。\n添加到对话后可以在「修改参数」更改咒语。")
                        wrapMode: Text.Wrap
                        color: Theme.systemLabel
                        opacity: 0.7
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.preferredHeight: promptCard.height + 6
                    // A soft edge below the card in place of a blurred shadow.
                    Rectangle {
                        x: -1
                        y: 2
                        width: promptCard.width + 2
                        height: promptCard.height
                        radius: 11
                        color: Qt.rgba(0, 0, 0, 0.15)
                    }
                    Rectangle {
                        id: promptCard
                        objectName: "promptCard"
                        width: parent.width
                        height: promptText.implicitHeight + 32
                        radius: 10
                        color: detail.hasColor ? detail.color : Theme.brandOrange
                        Text {
                            id: promptText
                            objectName: "promptText"
                            x: 16
                            y: 16
                            width: parent.width - 32
                            text: detail.prompt
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 20
                            font.weight: Font.Medium
                        }
                    }
                }
                Button {
                    objectName: "copyButton"
                    Layout.leftMargin: 14
                    flat: true
                    text: qsTr("复制")
                    font.family: Theme.fontFamily
                    icon.source: "qrc:/quillora/icons/doc-on-doc.svg"
                    icon.color: Theme.brandOrange
                    palette.windowText: Theme.brandOrange
                    onClicked: detail.copyPrompt()
                }

                CommonWordEditView {
                    objectName: "phraseSection"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: detail.phrases.count > 0
                    phrases: detail.phrases
                    enableDelete: false
                }

                Item {
                    Layout.preferredHeight: 12
                }
            }
        }

        ShadowedAppBackground {
            objectName: "startBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            shadowOpacity: 0.07

            ScaleButton {
                id: startButton
                objectName: "startChatButton"
                width: screen.width - 32
                height: 44
                Accessible.name: qsTr("开始聊天")
                onClicked: detail.startChat()
                RoundedBackground {
                    width: startButton.width
                    height: startButton.height
                    color: Theme.brandOrange
                    radius: 10
                    Label {
                        width: startButton.width - 24
                        height: startButton.height - 14
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr("开始聊天")
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                    }
                }
            }
        }
    }
}
