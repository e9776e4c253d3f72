import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// The conversation's menu. The bot file for "分享" is written only once a share entry is
// picked, not each time the menu opens.
Menu {
    id: root
    // Pictures rather than symbol characters: the fonts drew those in mixed styles, some
    // like a missing glyph's box.

    required property ConversationPage page
    signal renameRequested()
    signal exportRequested()

    MenuItem {
        objectName: "renameItem"
        text: qsTr("修改名称")
        icon.source: "qrc:/quillora/icons/menu/pencil-line.svg"
        onTriggered: root.renameRequested()
    }
    MenuItem {
        objectName: "selectItem"
        text: qsTr("选择对话")
        icon.source: "qrc:/quillora/icons/menu/checkmark-bubble.svg"
        onTriggered: root.page.isEditing = true
    }
    MenuItem {
        objectName: "templateItem"
        text: qsTr("保存到模板")
        icon.source: "qrc:/quillora/icons/doc-on-doc.svg"
        onTriggered: root.page.saveAsTemplate()
    }
    MenuItem {
        objectName: "favouriteItem"
        text: root.page.favorited ? qsTr("取消收藏") : qsTr("收藏")
        icon.source: root.page.favorited ? "qrc:/quillora/icons/menu/bookmark-fill.svg" : "qrc:/quillora/icons/menu/bookmark.svg"
        onTriggered: root.page.toggleFavourite()
    }
    MenuItem {
        objectName: "parametersItem"
        text: qsTr("修改参数")
        icon.source: "qrc:/quillora/icons/menu/slider-horizontal-3.svg"
        onTriggered: GlobalKeys.showBotEditing = true
    }
    MenuItem {
        objectName: "exportItem"
        text: qsTr("导出成图片")
        icon.source: "qrc:/quillora/icons/menu/doc-text-image.svg"
        onTriggered: root.exportRequested()
    }
    ShareMenu {
        objectName: "shareMenu"
        fileProvider: () => root.page.writeBotFile()
    }
}
