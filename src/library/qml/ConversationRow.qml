import QtQuick
import Quillora.Library

// A row of the conversation list. From its own file: the window's first frame shows no row, so
// the list compiles the card only once that frame is out.
ConversationCard {
    id: row

    required property int index
    readonly property ConversationListView list: ListView.view as ConversationListView

    objectName: "conversationCard"
    width: ListView.view.width
    highlighted: list !== null && botId === list.selectedId
    Keys.onTabPressed: event => row.list.rowTabPressed(row, row.index, true, event)
    Keys.onBacktabPressed: event => row.list.rowTabPressed(row, row.index, false, event)
    onTapped: row.list.rowTapped(row.botId)
    onMenuRequested: (x, y) => row.list.rowMenuRequested(row, x, y, row.botId)
}
