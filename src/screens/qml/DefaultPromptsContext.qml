pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Window
import Quillora.Screens

// A bot's fixed context messages ("默认提示") over a ContextMessageListModel. Read-only hosts
// show the texts; the editor also edits each text, deletes a row by swiping it left ("删除")
// or with the Delete key, and adds a message of the role picked, on every pick.
SettingsSection {
    id: section

    // A ContextMessageListModel (rows: messageId, roleName, roleLabel, text, hasRole).
    required property var messages
    property bool enableDelete: false
    // The role the picker shows: the last one picked.
    property string nextNewMessage: "user"
    readonly property var roleChoices: ["user", "assistant", "system"]

    header: qsTr("默认提示")

    Repeater {
        model: section.messages
        delegate: DeletableRow {
            id: row

            // The model's "text" role would clash with the button's own text.
            required property var model
            required property int index
            readonly property string messageId: model.messageId
            readonly property string roleLabel: model.roleLabel
            readonly property string messageText: model.text
            readonly property bool hasRole: model.hasRole

            objectName: "contextRow_" + index
            Layout.fillWidth: true
            // A message without a role is drawn as nothing but keeps its place.
            visible: hasRole
            Layout.preferredHeight: hasRole ? implicitHeight : 0
            deletable: section.enableDelete
            Accessible.name: roleLabel
            onDeleteRequested: section.messages.remove(row.messageId)

            contentItem: ColumnLayout {
                spacing: 6
                Label {
                    objectName: "roleLabel"
                    text: row.roleLabel
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.bold: true
                }
                // The text, or its editor: only the one shown is made.
                Repeater {
                    model: section.enableDelete ? 0 : 1
                    delegate: Label {
                        objectName: "contextText"
                        Layout.fillWidth: true
                        text: row.messageText
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
                Repeater {
                    model: section.enableDelete ? 1 : 0
                    delegate: TextEditorView {
                        objectName: "contextEditor"
                        Layout.fillWidth: true
                        text: row.messageText
                        onEdited: text => section.messages.setText(row.messageId, text)
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "addBlock"
        visible: section.enableDelete
        Layout.fillWidth: true
        spacing: 8

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                text: qsTr("🔮 添加新角色提示")
                color: Theme.systemLabel
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            ComboBox {
                id: rolePicker
                objectName: "rolePicker"
                model: section.roleChoices
                currentIndex: section.roleChoices.indexOf(section.nextNewMessage)
                font.family: Theme.fontFamily
                palette.button: Theme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)
                palette.buttonText: Theme.systemLabel
                Accessible.name: qsTr("🔮 添加新角色提示")
                // Every pick adds, also of the role already shown.
                onActivated: index => {
                    section.nextNewMessage = section.roleChoices[index];
                    section.messages.add(section.nextNewMessage);
                }
            }
        }
        AnswerText {
            objectName: "rolesHelp"
            Layout.fillWidth: true
            selectable: false
            baseColor: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.5)
            text: section.enableDelete ? section.helpText : ""
        }
    }

    readonly property string helpText: section.helpLines.join("\n")
    // A script array, which has join (the linter's list type does not).
    readonly property var helpLines: [
        qsTr("可以手动添加一些**角色信息**，这些信息会**永远**携带在上下文中，也可以`左滑删除`。"),
        "",
        qsTr("> - System: 系统角色。除了你和 AI 之外的一些系统信息，比如当前时间"),
        qsTr("> - Assistant: AI 角色。可以模拟 AI 角色添加一些指令。"),
        qsTr("> - User：用户角色。可以站在用户的视角添加一些指令。"),
        "",
        qsTr("这些角色信息会给 AI 下达一些固定的指令，让 AI 知道当前的目的是什么。"),
        "",
        qsTr("比如我们设计一个英语考试考官的 AI，可以这么写："),
        "",
        "```",
        qsTr("System：我希望你充当一个专业的雅思考官。请分析并评价我的答案，并给出改进的建议，以及告诉我能得多少分。"),
        qsTr("User：用英语出一个口语题"),
        qsTr("System：What is your favorite travel destination?"),
        "```",
        "",
        qsTr("你可以前往「广场」页面查看更多已有的预设。")
    ]
}
