import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Screens

// The detail column's header over a conversation: the editable title (the window's title
// follows it) and the two toolbar items, which change in select mode.
ToolBar {
    id: root

    required property ConversationPage page
    signal renameRequested()
    signal exportRequested()

    implicitHeight: 44
    background: Rectangle { color: Theme.appBkgColor }
    // The buttons take the header's light or dark look wherever the screen is shown.
    palette.button: Qt.rgba(0.5, 0.5, 0.5, 0.15)
    palette.mid: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    palette.buttonText: Theme.systemLabel

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        TextField {
            id: titleField
            TextEditMenu { editor: titleField }
            objectName: "titleField"
            // Never under the buttons: in a narrow column (select mode's three buttons) the
            // field gives way, down to nothing, rather than lying beneath them.
            width: Math.max(0, Math.min(Math.max(implicitWidth, 120),
                                        root.width - trailing.width - leading.width - 12 - 10 - 12 - 8))
            // Shown with its invisible characters made visible, so none hides or reverses its
            // end; edited as it is stored.
            text: activeFocus ? root.page.title : root.page.shownTitle
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.bold: true
            color: Theme.systemLabel
            enabled: root.page.hasBot
            selectByMouse: true
            background: Rectangle {
                radius: 6
                color: titleField.activeFocus ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
            }
            // The shown form coming back as the field lets go of the keys is no new name.
            onEditingFinished: if (text !== root.page.title && text !== root.page.shownTitle) root.page.rename(text)
            // A title longer than the field shows its start while it is not being edited; the
            // cursor a new text leaves at its end would scroll the start out of view.
            onTextChanged: if (!activeFocus) cursorPosition = 0
            onActiveFocusChanged: if (!activeFocus) cursorPosition = 0
        }
    }

    Row {
        id: leading
        anchors.right: trailing.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        // Select mode's buttons are made when it starts: most conversations are read and
        // left without it.
        Repeater {
            model: root.page.isEditing ? 1 : 0
            delegate: Button {
                objectName: "exitSelectMode"
                horizontalPadding: 8
                text: qsTr("退出多选")
                font.family: Theme.fontFamily
                palette.buttonText: Theme.alertRed
            }
            // Wired as it is made: the delegate cannot see this file's ids.
            onItemAdded: (index, item) => item.clicked.connect(root.page.resetSelection)
        }
        Text {
            objectName: "favouriteMark"
            visible: !root.page.isEditing && root.page.favorited
            // Laid out only while it shows: the emoji font's pictures are decoded anew for
            // each layout.
            text: visible ? "🔖" : ""
            color: "#FFC000"
            font.pixelSize: 18
            Accessible.name: qsTr("收藏")
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Repeater {
            model: root.page.isEditing ? 1 : 0
            delegate: Button {
                objectName: "deleteSelected"
                horizontalPadding: 8
                text: qsTr("删除对话")
                font.family: Theme.fontFamily
                palette.buttonText: Theme.alertRed
            }
            // Wired as it is made: the delegate cannot see this file's ids.
            onItemAdded: (index, item) => item.clicked.connect(root.page.deleteSelectedRows)
        }
        Repeater {
            model: root.page.isEditing ? 1 : 0
            delegate: Button {
                objectName: "selectionAsPrompts"
                horizontalPadding: 8
                text: qsTr("作为 Prompts")
                font.family: Theme.fontFamily
            }
            // Wired as it is made: the delegate cannot see this file's ids.
            onItemAdded: (index, item) => item.clicked.connect(root.page.useSelectionAsPrompts)
        }
        ToolButton {
            id: menuButton
            objectName: "menuButton"
            visible: !root.page.isEditing && root.page.hasBot
            text: "⋯"
            font.pixelSize: 20
            Accessible.name: qsTr("更多")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("更多")
            onClicked: root.openMenu()
        }
    }

    // Made the first time it opens, then kept: most conversations are opened without it, and
    // its entries were a good part of what a click on a card made.
    property ConversationMenu menu: null
    Component {
        id: menuComponent
        ConversationMenu {
            objectName: "conversationMenu"
        }
    }
    function openMenu() {
        if (!menu) {
            menu = menuComponent.createObject(root, {page: root.page}) as ConversationMenu
            menu.renameRequested.connect(root.renameRequested)
            menu.exportRequested.connect(root.exportRequested)
        }
        menu.popup(menuButton, 0, menuButton.height)
    }
}
