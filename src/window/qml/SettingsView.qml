import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Foundation
import Quillora.Ui
import Quillora.Window

// The settings sheet: the key, the relay switch, the custom host and organisation, the support
// links and the defaults of new conversations. Every control writes its key at once; there is
// no save step. "取消" closes the sheet.
Item {
    id: view

    readonly property SettingsScreen screen: SettingsScreen {}

    implicitWidth: 640
    implicitHeight: 900

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    RowLayout {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        height: 36

        Label {
            objectName: "settingsTitle"
            Layout.fillWidth: true
            text: qsTr("设置")
            color: Theme.systemLabel
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
        }
        KeyButton {
            objectName: "cancelButton"
            text: qsTr("取消")
            font.family: Theme.fontFamily
            onClicked: GlobalKeys.showSettings = false
        }
    }

    // Tab walks every control of the sheet; the one it reaches is scrolled into view, or the
    // focus would go on out of sight below the fold.
    function reveal(item) {
        let inside = item
        while (inside && inside !== rows)
            inside = inside.parent
        if (!inside || item === rows)
            return
        const flick = scroll.contentItem
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const margin = 12
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (top + item.height + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, top + item.height + margin - flick.height)
    }
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            if (view.Window.activeFocusItem)
                view.reveal(view.Window.activeFocusItem)
        }
    }

    ScrollView {
        id: scroll
        objectName: "settingsScroll"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: rows
            width: scroll.availableWidth - 40
            x: 20
            spacing: 22

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("API Key")
                footer: qsTr("如果你同时填写了自己的 API Key，可以用上方的开关选择：打开时通过 Token 使用服务，关闭时直接使用自己的 Key。")
                        + "\n\n" + qsTr("如果你没有 API Key，可以访问：") + "\n\n    https://platform.openai.com/signup\n\n    "
                        + qsTr("1. 注册账户/登录") + "\n    " + qsTr("2. 右上角菜单点击 ") + "\"View API Keys\"\n    "
                        + qsTr("3. 点击 ") + "\"Create new secret key\"\n    " + qsTr("4. 复制 API Key 到上方输入框")

                TextField {
                    id: apiKeyInput
                    objectName: "apiKeyField"
                    TextEditMenu { editor: apiKeyInput }
                    Layout.fillWidth: true
                    // The stored key is never read back into the screen.
                    placeholderText: AppSettings.hasOpenAiApiKey ? "••••••••" : "key"
                    // The Basic style's placeholder grey vanishes on dark fields.
                    placeholderTextColor: Theme.systemGray
                    echoMode: TextInput.Password
                    font.family: Theme.fontFamily
                    Accessible.name: "key"
                    onTextEdited: view.screen.setApiKey(text)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("优先使用 Token")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Switch {
                        objectName: "relaySwitch"
                        checked: view.screen.relayMode
                        Accessible.name: qsTr("优先使用 Token")
                        onToggled: view.screen.relayMode = checked
                    }
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("API Key 自定义设置")
                footer: qsTr("如果你是开发者，并且反向代理到了自己的域名，可以在这里填入。如果没有请不要填写，不然对话将无法回复")

                TextField {
                    id: customHostInput
                    objectName: "customHostField"
                    TextEditMenu { editor: customHostInput }
                    Layout.fillWidth: true
                    placeholderText: qsTr("请输入代理域名")
                    placeholderTextColor: Theme.systemGray
                    text: view.screen.customHost
                    font.family: Theme.fontFamily
                    Accessible.name: qsTr("请输入代理域名")
                    onTextEdited: view.screen.customHost = text
                }
                TextField {
                    id: organizationInput
                    objectName: "organizationField"
                    TextEditMenu { editor: organizationInput }
                    Layout.fillWidth: true
                    placeholderText: "organization"
                    placeholderTextColor: Theme.systemGray
                    text: view.screen.organization
                    font.family: Theme.fontFamily
                    Accessible.name: "organization"
                    onTextEdited: view.screen.organization = text
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("App 支持")
                visible: view.screen.links.length > 0

                Repeater {
                    model: view.screen.links
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "link_" + modelData.label
                        Layout.fillWidth: true
                        text: modelData.label
                        font.family: Theme.fontFamily
                        palette.text: Theme.systemLabel
                        palette.windowText: Theme.systemLabel
                        onClicked: Qt.openUrlExternally(modelData.url)
                    }
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("新建对话默认参数")

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("逐字回答")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Switch {
                        objectName: "streamSwitch"
                        checked: AppSettings.apiStreamMode
                        Accessible.name: qsTr("逐字回答")
                        onToggled: AppSettings.apiStreamMode = checked
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("默认模型")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    ComboBox {
                        objectName: "modelPicker"
                        Layout.preferredWidth: 220
                        model: view.screen.modelNames
                        currentIndex: Array.from(view.screen.modelNames).indexOf(AppSettings.defaultGPTModelName)
                        font.family: Theme.fontFamily
                        Accessible.name: qsTr("默认模型")
                        onActivated: index => AppSettings.defaultGPTModelName = view.screen.modelNames[index]
                    }
                }
                EditSlider {
                    objectName: "temperatureRow"
                    Layout.fillWidth: true
                    param: view.screen.params[0]
                    value: SliderText.doubleText(AppSettings.apiTemperature)
                    onEdited: text => AppSettings.apiTemperature = SliderText.parseDouble(text)
                }
                EditSlider {
                    objectName: "maxTokensRow"
                    Layout.fillWidth: true
                    param: view.screen.params[1]
                    value: String(AppSettings.apiMaxTokens)
                    onEdited: text => AppSettings.apiMaxTokens = SliderText.parseInt(text)
                }
                EditSlider {
                    objectName: "presencePenaltyRow"
                    Layout.fillWidth: true
                    param: view.screen.params[2]
                    value: SliderText.doubleText(AppSettings.presencePenalty)
                    onEdited: text => AppSettings.presencePenalty = SliderText.parseDouble(text)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 20
                spacing: 1

                Label {
                    objectName: "creditText"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    text: view.screen.creditText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 10
                    color: Theme.secondaryLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    visible: String(view.screen.termsUrl) !== "" || String(view.screen.privacyUrl) !== ""
                    Label {
                        text: qsTr("使用协议")
                        color: Theme.secondaryLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.underline: true
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Qt.openUrlExternally(view.screen.termsUrl)
                        }
                    }
                    Label {
                        text: " | "
                        color: Theme.secondaryLabel
                        font.pixelSize: 10
                    }
                    Label {
                        text: qsTr("隐私条款")
                        color: Theme.secondaryLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.underline: true
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Qt.openUrlExternally(view.screen.privacyUrl)
                        }
                    }
                }
            }
        }
    }
}
