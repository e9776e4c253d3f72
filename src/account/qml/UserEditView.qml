import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quillora.Account
import Quillora.Hud
import Quillora.Ui

// The profile editor: the picture (a click picks a new one) and the display name. While it is
// shown, banners go to its own container, over the sheet.
Item {
    id: root

    property url logo
    readonly property alias editor: editor
    readonly property string containerName: "AppContainerSheetTwo"
    // showEditUser := false
    signal closeRequested()

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 24

    ProfileEditor {
        id: editor
        onSaved: root.closeRequested()
    }

    // A click beside the field takes its focus away.
    TapHandler {
        onTapped: nameField.focus = false
    }

    Column {
        id: column
        width: parent.width
        topPadding: 12
        spacing: 12

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate("Localizable", "修改资料")
            font.family: Theme.fontFamily
            font.pixelSize: 18
        }

        ScaleButton {
            objectName: "editorAvatarButton"
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.name: qsTr("选择头像图片")
            onClicked: picker.open()
            Avatar {
                objectName: "editorAvatar"
                url: editor.avatarUrl
                size: Qt.size(120, 120)
                editable: false
                logo: root.logo
            }
        }

        TextField {
            id: nameField
            TextEditMenu { editor: nameField }
            objectName: "editorName"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(400, root.width - 32)
            placeholderText: qsTranslate("Localizable", "请输入用户名")
            font.family: Theme.fontFamily
            color: Theme.systemLabel
            text: editor.username
            onTextEdited: editor.username = text
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            bottomPadding: 12

            SolidColorButton {
                objectName: "editorSave"
                text: qsTranslate("Localizable", "保存")
                font.bold: true
                bkgColor: "#1E6FE8"
                radius: 40
                shouldDisabled: editor.saving
                onClicked: editor.save()
            }
            SolidColorButton {
                objectName: "editorCancel"
                text: qsTranslate("Localizable", "取消")
                font.bold: true
                bkgColor: "#E53935"
                radius: 40
                onClicked: root.closeRequested()
            }
        }
    }

    OverlayContainer {
        anchors.fill: parent
        z: 1
        containerName: root.containerName
        configuration: Hud.hudContainerConfiguration
    }

    FileDialog {
        id: picker
        title: qsTranslate("Localizable", "修改资料")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("图片 (*.png *.jpg *.jpeg *.heic *.heif *.gif *.bmp *.webp)")]
        onAccepted: editor.pick(selectedFile)
    }

    Component.onCompleted: Hud.push(containerName)
    Component.onDestruction: Hud.remove(containerName)
}
