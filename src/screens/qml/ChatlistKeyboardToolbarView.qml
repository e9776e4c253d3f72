pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Screens

// Above the input: the mode (relay "Token" or own key "Key"), the model, carrying context
// and how much of it, and deleting every message after a confirmation.
Item {
    id: root

    required property ConversationPage page
    readonly property var vm: page.viewModel
    readonly property bool carrying: vm ? vm.accompanyWithContext : false
    readonly property alias deleteAlert: confirm
    // Every control a row high, so the rows of a wrapped bar line up.
    readonly property real rowHeight: Math.max(carry.implicitHeight, countButton.implicitHeight)

    // A column too narrow for one line wraps the controls onto the next: each stays in reach.
    implicitHeight: items.implicitHeight

    component Capsule: Text {
        property color fill
        leftPadding: 5; rightPadding: 5; topPadding: 3; bottomPadding: 3
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        color: "white"
        Rectangle { z: -1; anchors.fill: parent; radius: 6; color: parent.fill }
    }
    component BarButton: Button {
        id: button
        property alias label: labelRow.data
        padding: 6
        font.family: Theme.fontFamily
        background: Rectangle {
            radius: 6
            color: button.down ? Qt.rgba(0.5, 0.5, 0.5, 0.3) : Qt.rgba(0.5, 0.5, 0.5, 0.15)
            FocusMark { target: button }
        }
        contentItem: Row {
            id: labelRow
            spacing: 6
        }
    }
    component LabelText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font.family: Theme.fontFamily
        font.pixelSize: 14
        color: Theme.systemLabel
    }

    Flow {
        id: items
        objectName: "toolbarFlow"
        width: root.width
        leftPadding: 8
        rightPadding: 8
        bottomPadding: 4
        spacing: 8

        Item {
            width: 5 + mode.width
            height: root.rowHeight
            Capsule {
                id: mode
                objectName: "modeLabel"
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("对话模式:%1").arg(root.page.azureAPI ? "Token" : "Key")
                fill: Theme.brandOrange
                MouseArea { anchors.fill: parent; onClicked: root.page.switchConversationMode() }
                KeyTap {
                    objectName: "modeLabelKey"
                    name: mode.text
                    onActivated: root.page.switchConversationMode()
                }
            }
        }
        Item {
            width: modelLabel.width
            height: root.rowHeight
            Capsule {
                id: modelLabel
                objectName: "modelLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("模型:%1").arg(root.page.modelName)
                fill: root.page.expensiveModel ? Theme.alertRed : Theme.violet
                MouseArea { anchors.fill: parent; onClicked: modelMenu.show() }
                KeyTap {
                    objectName: "modelLabelKey"
                    name: modelLabel.text
                    onActivated: modelMenu.show()
                }
                Menu {
                    id: modelMenu
                    objectName: "modelMenu"
                    title: qsTr("选择模型")
                    // Its entries are made on its first opening, not with every conversation
                    // opened, and then kept.
                    property bool wanted: false
                    function show() {
                        wanted = true;
                        popup(modelLabel, 0, modelLabel.height);
                    }
                    Instantiator {
                        active: modelMenu.wanted
                        model: root.page.modelNames
                        delegate: MenuItem {
                            id: choice
                            required property string modelData
                            text: modelData
                            checkable: true
                            checked: choice.modelData === root.page.modelName
                            onTriggered: root.page.selectModel(choice.modelData)
                        }
                        onObjectAdded: (index, object) => modelMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => modelMenu.removeItem(object)
                    }
                }
            }
        }
        BarButton {
            id: carry
            objectName: "carryContext"
            height: root.rowHeight
            onClicked: {
                if (!root.vm)
                    return
                root.vm.accompanyWithContext = !root.vm.accompanyWithContext
                if (root.vm.accompanyWithContext)
                    countGrows.restart()
            }
            label: [
                Rectangle {
                    objectName: "carryCircle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15; height: 15; radius: 7.5
                    color: root.carrying ? Theme.successGreen : Theme.gray180
                },
                LabelText { text: qsTr("携带上下文") }
            ]
        }
        BarButton {
            id: countButton
            objectName: "contextCount"
            height: root.rowHeight
            visible: root.carrying
            // Grows in as the user turns carrying on; a conversation that opens carrying shows
            // it at once, without drawing frames while the opening one is drawn. From a tenth of
            // its size: smaller, its emoji's glyphs are less than a pixel, which the software
            // renderer cannot draw and warns of.
            NumberAnimation on scale {
                id: countGrows
                running: false
                from: 0.1
                to: 1
                duration: 200
            }
            label: [
                LabelText { text: qsTr("📎携带") },
                ComboBox {
                    id: countPicker
                    objectName: "countPicker"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 24
                    implicitWidth: 76
                    palette.button: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
                    palette.buttonText: Theme.systemLabel
                    palette.text: Theme.systemLabel
                    // The arrows: the style draws them in the palette's dark colour, which a
                    // dark background swallows.
                    palette.dark: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    model: root.countChoices
                    displayText: root.countText(root.contextCount)
                    currentIndex: root.countChoices.indexOf(root.contextCount)
                    delegate: ItemDelegate {
                        id: countChoice
                        required property int modelData
                        width: countPicker.width
                        text: root.countText(countChoice.modelData)
                        font: countPicker.font
                    }
                    onActivated: index => { if (root.vm) root.vm.contextNum = root.countChoices[index] }
                },
                LabelText { text: qsTr("上下文") }
            ]
        }
        BarButton {
            objectName: "deleteAll"
            height: root.rowHeight
            onClicked: confirm.open()
            label: [ LabelText { text: qsTr("🗑️一键清理上下文") } ]
        }
    }

    Dialog {
        id: confirm
        objectName: "deleteAllAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("确定全部删除吗？")
        font.family: Theme.fontFamily
        // The keys go back to the chip that asked, or wherever they were.
        readonly property KeysBack keysBack: KeysBack {}
        onAboutToShow: keysBack.note(root)
        onClosed: keysBack.giveBack(root)
        footer: DialogButtonBox {
            id: answers
            // Its buttons in a row rather than the style's list: a list starts a bounds
            // animation with each layout, and the screen made ahead drew frames for it.
            contentItem: Row {
                spacing: answers.spacing
                Repeater { model: answers.contentModel }
            }
            KeyButton {
                objectName: "confirmDelete"
                text: qsTr("删除")
                palette.buttonText: Theme.alertRed
                DialogButtonBox.buttonRole: Dialog.DestructiveRole
                onClicked: { confirm.close(); root.page.deleteAllMessages() }
            }
            KeyButton {
                objectName: "cancelDelete"
                text: qsTr("取消")
                DialogButtonBox.buttonRole: Dialog.RejectRole
            }
        }
    }

    // All, 1 to 10, and a larger count a conversation carries already: the control shows the
    // real count, never the largest choice in its place.
    readonly property int contextCount: root.vm ? Math.max(0, root.vm.contextNum) : 0
    readonly property var countChoices: {
        const choices = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
        if (contextCount > 10)
            choices.push(contextCount)
        return choices
    }

    function countText(n) {
        return n === 0 ? qsTr("全部") : qsTr("%1条").arg(n);
    }
}
