pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Library
import Quillora.Store
import Quillora.Ui
import Quillora.Window

// The templates kept on this device (Page.mytemplet), newest first, as tiles of 90 to 200
// points in as many columns as the width allows. Every action lives on the tiles: "编辑"
// (or a tap) opens the detail, "分享" writes the bot file, "复制" stores a copy, and "删除"
// asks before it deletes.
Item {
    id: root

    required property var page
    readonly property alias bots: bots
    readonly property alias actions: actions
    readonly property alias grid: grid
    readonly property alias confirmation: confirmation
    property string menuBotId: ""

    function openDetail(botId) {
        ThreeStore.detailID = Pages.botDetail(botId)
    }

    BotListModel {
        id: bots
        cards: true
        listKey: "templet"
    }
    BotActions { id: actions }

    Rectangle {
        anchors.fill: parent
        color: Theme.chatListBkgColor
    }

    GridView {
        id: grid
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false
        objectName: "templateGrid"
        readonly property int spacing: 8
        // Each cell holds a tile and the spacing after it; the last one's spacing lies in the
        // margin, so n tiles of at least 90 fit where n * (90 + spacing) does.
        readonly property int columns: Math.max(1, Math.floor(width / (90 + spacing)))
        anchors.fill: parent
        anchors.margins: 10
        anchors.rightMargin: 10 - spacing
        visible: bots.count > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: bots
        cellWidth: Math.min(200 + spacing, Math.floor(width / columns))
        cellHeight: 110 + 10
        delegate: Item {
            id: cell
            required property string botId
            required property string apiType
            required property string title
            required property bool hasTitle
            required property string lastQuestion
            required property bool hasExchange
            width: grid.cellWidth
            height: grid.cellHeight

            TemplateCard {
                objectName: "templateCard"
                width: cell.width - grid.spacing
                height: 110
                botId: cell.botId
                apiType: cell.apiType
                title: cell.title
                hasTitle: cell.hasTitle
                lastQuestion: cell.lastQuestion
                hasExchange: cell.hasExchange
                onClicked: root.openDetail(botId)
                onMenuRequested: anchor => {
                    root.menuBotId = botId
                    tileMenu.popup(anchor, 0, anchor.height)
                }
            }
        }

        add: Transition {
            NumberAnimation { property: "scale"; from: 0; to: 1; duration: 300; easing.type: Easing.InOutQuad }
        }
        remove: Transition {
            NumberAnimation { property: "scale"; to: 0; duration: 300; easing.type: Easing.InOutQuad }
        }
        // A move or displacement that interrupts a tile's add or remove takes its scale along
        // to 1, or the tile would stay as small as the add had made it so far.
        move: Transition {
            NumberAnimation { properties: "x,y"; duration: 300; easing.type: Easing.InOutQuad }
            NumberAnimation { property: "scale"; to: 1; duration: 300; easing.type: Easing.InOutQuad }
        }
        displaced: Transition {
            NumberAnimation { properties: "x,y"; duration: 300; easing.type: Easing.InOutQuad }
            NumberAnimation { property: "scale"; to: 1; duration: 300; easing.type: Easing.InOutQuad }
        }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: 12
        visible: bots.count === 0

        OutOfBoxEmptyView {
            anchors.horizontalCenter: parent.horizontalCenter
            pictureHeight: 80
        }
        Label {
            objectName: "emptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("暂无模板")
            color: Theme.systemLabel
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }

    Menu {
        id: tileMenu
        objectName: "tileMenu"
        MenuItem {
            objectName: "editItem"
            text: qsTr("编辑")
            icon.source: "qrc:/quillora/icons/library/ellipsis-circle.svg"
            onTriggered: root.openDetail(root.menuBotId)
        }
        ShareMenu {
            objectName: "shareMenu"
            // The file is written only once an entry is picked.
            fileProvider: () => actions.writeBotFile(root.menuBotId)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "copyItem"
            text: qsTr("复制")
            icon.source: "qrc:/quillora/icons/library/plus-rectangle-on-rectangle.svg"
            onTriggered: actions.duplicateTemplate(root.menuBotId)
        }
        MenuItem {
            objectName: "deleteItem"
            text: qsTr("删除")
            icon.source: "qrc:/quillora/icons/library/trash.svg"
            icon.color: Theme.systemRed
            palette.windowText: Theme.systemRed
            onTriggered: confirmation.ask(root.menuBotId)
        }
    }

    DeleteConfirmation {
        id: confirmation
        objectName: "deleteConfirmation"
        message: qsTr("此模板会从该设备中删除")
        confirmText: qsTr("删除模板")
        onConfirmed: id => actions.deleteBot(id)
    }
}
