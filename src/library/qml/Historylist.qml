pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Foundation
import Quillora.Library
import Quillora.Store
import Quillora.Ui
import Quillora.Window

// The saved conversations (Page.mine) or the favourites (Page.star), newest first, with a
// keyword search. A row opens its conversation; "删除" in a row's menu or the Delete key
// asks, then deletes that row's bot, found by its id. Only the conversations have the new-chat button.
Item {
    id: root

    required property page page
    readonly property bool favourites: page.kind === Pages.Star
    readonly property string kindName: favourites ? qsTr("精选") : qsTr("对话")
    readonly property alias bots: bots
    readonly property alias filter: filter
    readonly property alias actions: actions
    readonly property alias list: list
    // Made the first time a delete is asked (askToDelete), not with the list the window starts on.
    readonly property var confirmation: confirmationLoader.item
    // The conversation the detail column shows, by id; a stored exchange renews its time
    // stamp, not its id.
    readonly property string selectedId: {
        const shown = ThreeStore.detailID
        return shown && shown.kind === Pages.Chatlist ? shown.botId : ""
    }
    property string menuBotId: ""

    // The open conversation's row menu from the keyboard.
    function openSelectedMenu() {
        const row = filter.indexOfId(root.selectedId)
        const item = row >= 0 ? list.itemAtIndex(row) : null
        if (!item)
            return
        root.menuBotId = root.selectedId
        root.popupRowMenu(item, 16, item.height / 2)
    }

    // Up and down move the selection, as in any list: the row's conversation opens.
    function selectBeside(step) {
        if (filter.count === 0)
            return
        const at = filter.indexOfId(root.selectedId)
        const next = at < 0 ? 0 : Math.max(0, Math.min(filter.count - 1, at + step))
        if (next === at)
            return
        list.positionViewAtIndex(next, ListView.Contain)
        ThreeStore.openChat(filter.idAt(next))
    }

    // Tab walks the rows in the order they show, from the search field in and out past the
    // new-chat button: a row added on top is made after the rows below it, and the focus
    // chain follows the order rows were made.
    function focusRow(at, forward) {
        if (at < 0 || at >= filter.count)
            return false
        list.positionViewAtIndex(at, ListView.Contain)
        const item = list.itemAtIndex(at)
        if (!item)
            return false
        item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }
    function focusBeside(card, at, forward) {
        if (focusRow(at + (forward ? 1 : -1), forward))
            return true
        const inList = item => {
            for (let p = item; p; p = p.parent) {
                if (p === list)
                    return true
            }
            return false
        }
        for (let item = card.nextItemInFocusChain(forward); item && item !== card;
             item = item.nextItemInFocusChain(forward)) {
            if (!inList(item)) {
                item.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return true
            }
        }
        return false
    }

    // The rows' file compiles once the window has shown its first frame, which has no row to
    // show (on the turn after the swap, as the frame is out): the cards are ready as the list
    // fades in.
    function compileRows() {
        if (!list.rows)
            list.rows = Qt.createComponent("ConversationRow.qml", Component.Asynchronous, list)
    }
    Connections {
        target: root.Window.window
        enabled: list.rows === null
        function onFrameSwapped() { rowsLater.start() }
    }
    Timer {
        id: rowsLater
        interval: 0
        onTriggered: root.compileRows()
    }

    function deleteSelected() {
        // Resolved now: the row's bot, not whatever sits at that index later. A whole
        // conversation goes for good, so the key asks first.
        const id = filter.idAt(filter.indexOfId(root.selectedId))
        if (id.length > 0)
            root.askToDelete(id)
    }

    // Taken apart, the list lets its rows go before the models go: the filter empties as the
    // bots go first, and a row below the fold still being made would then be cancelled by an
    // index the list no longer has.
    Component.onDestruction: list.model = null

    BotListModel {
        id: bots
        cards: true
        listKey: root.favourites ? "star" : "conversaion"
    }
    ConversationFilterModel {
        id: filter
        sourceModel: bots
        searchText: search.text
    }
    BotActions { id: actions }

    Rectangle {
        anchors.fill: parent
        color: Theme.chatListBkgColor
    }

    // Anchored rather than laid out: the window starts on this list, without the layouts module.
    Item {
        anchors.fill: parent

        TextField {
            id: search
            TextEditMenu { editor: search }
            objectName: "searchField"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 10
            placeholderText: qsTr("支持多个关键字，以空格分割")
            placeholderTextColor: Theme.systemGray
            font.family: Theme.fontFamily
            selectByMouse: true
            onActiveFocusChanged: if (activeFocus) filter.prepareSearch()
            Keys.onTabPressed: event => event.accepted = root.focusRow(0, true)
        }

        Item {
            anchors.top: search.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            ConversationListView {
                id: list
                // A highlight chasing the current row's size would keep the window drawing.
                highlightFollowsCurrentItem: false
                objectName: "conversationList"
                anchors.fill: parent
                clip: true
                visible: bots.count > 0
                opacity: visible ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                focus: true
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                model: filter
                // The cards are made as the list begins to fade in, not while it is still clear:
                // the window's first frame shows the list before it is seen, and need not wait
                // for its cards. (A model given later would make its first row current.)
                property bool rowsWanted: false
                onOpacityChanged: if (opacity > 0) rowsWanted = true
                onRowsWantedChanged: root.compileRows()
                // Compiled on the loader thread once the window's first frame is out (see below).
                property Component rows: null
                readonly property bool rowsCompiled: rows !== null && rows.status === Component.Ready
                delegate: rowsWanted && rowsCompiled ? rows : null
                selectedId: root.selectedId
                onRowTapped: botId => {
                    // The tapped card holds the keys; as the current row the list keeps them there.
                    list.currentIndex = filter.indexOfId(botId)
                    list.forceActiveFocus()
                    // The open one stays as it is, though an exchange renewed its stamp.
                    if (botId !== root.selectedId)
                        ThreeStore.openChat(botId)
                }
                onRowMenuRequested: (row, x, y, botId) => {
                    root.menuBotId = botId
                    root.popupRowMenu(row, x, y)
                }
                onRowTabPressed: (row, index, forward, event) => {
                    event.accepted = root.focusBeside(row, index, forward)
                }
                Keys.onDeletePressed: root.deleteSelected()
                Keys.onMenuPressed: root.openSelectedMenu()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier) {
                        root.openSelectedMenu()
                        event.accepted = true
                    }
                }
                Keys.onUpPressed: root.selectBeside(-1)
                Keys.onDownPressed: root.selectBeside(1)

                // A card that grows while cards are in a transition (an answer arriving as its
                // card comes in) is placed anew, but a card in a transition keeps going where the
                // transition began to take it, over the card above it. Once the transitions end,
                // the list places its cards again.
                function placeAgain() {
                    spacing = 1
                    spacing = 0
                }

                add: Transition {
                    onRunningChanged: if (!running) list.placeAgain()
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.InOutQuad }
                }
                remove: Transition {
                    onRunningChanged: if (!running) list.placeAgain()
                    NumberAnimation { property: "opacity"; to: 0; duration: 300; easing.type: Easing.InOutQuad }
                }
                // A move or displacement that interrupts a row's add or remove takes its opacity
                // along to 1, or the row would stay as faint as the add had made it so far.
                move: Transition {
                    onRunningChanged: if (!running) list.placeAgain()
                    NumberAnimation { properties: "x,y"; duration: 300; easing.type: Easing.InOutQuad }
                    NumberAnimation { property: "opacity"; to: 1; duration: 300; easing.type: Easing.InOutQuad }
                }
                displaced: Transition {
                    onRunningChanged: if (!running) list.placeAgain()
                    NumberAnimation { properties: "x,y"; duration: 300; easing.type: Easing.InOutQuad }
                    NumberAnimation { property: "opacity"; to: 1; duration: 300; easing.type: Easing.InOutQuad }
                }
            }

            // Its text is laid out only while it shows (see below).
            Item {
                id: noMatch
                objectName: "noMatch"
                anchors.centerIn: parent
                visible: bots.loaded && bots.count > 0 && filter.count === 0
                readonly property string text: qsTr("没有找到")
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Repeater {
                    model: noMatch.visible ? 1 : 0
                    delegate: Label {
                        text: noMatch.text
                        color: Theme.systemLabel
                        opacity: 0.6
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                    }
                }
            }

            // The indicator and the empty picture are made only while they show (a Repeater of
            // one: this Qt cannot make a loaded component that binds this file's ids).
            Item {
                id: loadingIndicator
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: !bots.loaded
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Repeater {
                    model: loadingIndicator.visible ? 1 : 0
                    delegate: BusyIndicator { running: true }
                }
            }

            Item {
                id: emptyState
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: bots.loaded && bots.count === 0
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Repeater {
                    model: emptyState.visible ? 1 : 0
                    delegate: Column {
                        spacing: 12

                        OutOfBoxEmptyView {
                            anchors.horizontalCenter: parent.horizontalCenter
                            pictureHeight: 80
                        }
                        Label {
                            objectName: "emptyText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("暂无") + root.kindName
                            color: Theme.systemLabel
                            opacity: 0.6
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                        }
                    }
                }
            }
        }
    }

    CircleButton {
        objectName: "newChatButton"
        visible: !root.favourites
        anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
        bkgColor: Theme.brandOrange
        toolTipText: qsTr("新建对话")
        Keys.onBacktabPressed: event => event.accepted = root.focusRow(filter.count - 1, false)
        onClicked: GlobalKeys.showCharactorSelectView = true
        Image {
            anchors.centerIn: parent
            source: "qrc:/quillora/icons/library/square-and-pencil.svg"
            sourceSize.width: 25
            sourceSize.height: 25
        }
    }

    // The row menu and its share menu are made the first time a row asks for them, not with
    // the list the window starts on.
    function popupRowMenu(item, x, y) {
        rowMenuLoader.active = true;
        (rowMenuLoader.item as Menu).popup(item, x, y);
    }
    Loader {
        id: rowMenuLoader
        active: false
        source: Qt.resolvedUrl("ConversationRowMenu.qml")
    }

    Binding {
        target: rowMenuLoader.item
        property: "actions"
        value: actions
    }
    Binding {
        target: rowMenuLoader.item
        property: "botId"
        value: root.menuBotId
    }
    Connections {
        target: rowMenuLoader.item
        ignoreUnknownSignals: true
        function onDeleteAsked() { root.askToDelete(root.menuBotId) }
    }

    function askToDelete(id) {
        if (!confirmationLoader.item)
            confirmationLoader.setSource(Qt.resolvedUrl("DeleteConfirmation.qml"), {
                objectName: "deleteConfirmation",
                message: qsTr("此对话会从该设备中删除"),
                confirmText: qsTr("删除对话")
            })
        root.confirmation.ask(id)
    }
    Loader { id: confirmationLoader }
    // Found by its name before the question is made, as the question itself is after.
    QtObject {
        objectName: "deleteConfirmation"
        function ask(id) { root.askToDelete(id) }
    }
    Connections {
        target: root.confirmation
        function onConfirmed(id) { actions.deleteBot(id) }
        // The list takes the keys again for the next row.
        function onClosed() { list.forceActiveFocus() }
    }
}
