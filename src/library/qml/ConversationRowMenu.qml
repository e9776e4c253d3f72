import QtQuick
import QtQuick.Controls
import Quillora.Library
import Quillora.Ui

// A conversation row's menu: "删除" (asked first by the list) and the share entries. Made from
// its own file, so the list's Loader can make it on this Qt.
Menu {
    id: menu
    objectName: "rowMenu"
    // Set from outside the loader (below).
    property BotActions actions
    property string botId
    signal deleteAsked()
    MenuItem {
        objectName: "deleteItem"
        text: qsTr("删除")
        icon.source: "qrc:/quillora/icons/library/trash.svg"
        icon.color: Theme.systemRed
        palette.windowText: Theme.systemRed
        onTriggered: menu.deleteAsked()
    }
    ShareMenu {
        objectName: "shareMenu"
        // The file is written only once an entry is picked.
        fileProvider: () => menu.actions.writeBotFile(menu.botId)
    }
}
