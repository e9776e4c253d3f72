import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// The conversation's menu. The bot file for "分享" is written only once a share entry is
// picked, not each time the menu opens.
Menu {
    id: root

    required property ConversationPage page
    signal renameRequested()
    signal exportRequested()

    MenuItem {
        objectName: "renameItem"
        text: "✎ " + qsTr("修改名称")
        onTriggered: root.renameRequested()
    }
    MenuItem {
        objectName: "selectItem"
        text: "☑ " + qsTr("选择对话")
        onTriggered: root.page.isEditing = true
    }
    MenuItem {
        objectName: "templateItem"
        text: "⧉ " + qsTr("保存到模板")
        onTriggered: root.page.saveAsTemplate()
    }
    MenuItem {
        objectName: "favouriteItem"
        text: (root.page.favorited ? "★ " : "☆ ") + (root.page.favorited ? qsTr("取消收藏") : qsTr("收藏"))
        onTriggered: root.page.toggleFavourite()
    }
    MenuItem {
        objectName: "parametersItem"
        text: "⚙ " + qsTr("修改参数")
        onTriggered: GlobalKeys.showBotEditing = true
    }
    MenuItem {
        objectName: "exportItem"
        text: "🖼 " + qsTr("导出成图片")
        onTriggered: root.exportRequested()
    }
    ShareMenu {
        objectName: "shareMenu"
        fileProvider: () => root.page.writeBotFile()
    }
}
