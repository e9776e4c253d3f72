import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quillora.Foundation
import Quillora.Hud
import Quillora.Store
import Quillora.Ui
import Quillora.Window

// The window's content: the sidebar, the content and detail columns of the selection state,
// the window's sheets (character picker, agent, settings, sign-in), the image viewer, the HUD,
// the hot keys and the drop target for bot files.
Item {
    id: root

    readonly property alias controller: controller

    implicitWidth: 1000
    implicitHeight: 940
    // The controls take the theme's palette, every group of it (see Component.onCompleted): a
    // colour set here for a role alone would land in every group, and disabled controls would
    // look enabled.

    WindowController {
        id: controller
    }

    // The sidebar's live counts, counted from when the sidebar is made: a window that starts
    // too narrow for it reads none of them before its first frame.
    Loader {
        id: sidebarCounts
        active: sidebar.active
        sourceComponent: QtObject {
            readonly property BotCount templets: BotCount { listKey: "templet" }
            readonly property BotCount conversations: BotCount { listKey: "conversaion" }
            readonly property BotCount favourites: BotCount { listKey: "star" }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    // The sidebar collapses as a desktop split view's does: by its toolbar button or F9, and on
    // its own while the window is too narrow to give the conversation a readable column beside
    // it. Shown in a narrow window, it floats over the columns and goes once a page is chosen.
    readonly property real sidebarCollapseWidth: WindowRegistry.sidebarCollapseWidth
    readonly property bool narrow: width < sidebarCollapseWidth
    // What the user last chose in a wide window; a narrow one does not change it.
    property bool sidebarWanted: true
    // Shown over the columns of a narrow window; it starts closed each time the window narrows.
    property bool sidebarOpenedNarrow: false
    readonly property bool sidebarShown: narrow ? sidebarOpenedNarrow : sidebarWanted
    readonly property bool sidebarFloating: narrow && sidebarOpenedNarrow

    // Opened from the keyboard, the floating sidebar's row shows the focus ring; from a click, not.
    property bool sidebarByKeys: false
    function toggleSidebar(byKeys) {
        sidebarByKeys = byKeys === true
        if (narrow)
            sidebarOpenedNarrow = !sidebarOpenedNarrow
        else
            sidebarWanted = !sidebarWanted
    }
    onNarrowChanged: sidebarOpenedNarrow = false

    // A floating sidebar takes the keys as a drawer does, at its chosen row, and gives them back
    // to what had them as it closes.
    property Item keysBeforeSidebar: null
    // Set after the keys' holder is noted: locking the columns takes the keys from it.
    property bool columnsLocked: false
    onSidebarFloatingChanged: {
        if (sidebarFloating) {
            keysBeforeSidebar = Window.activeFocusItem
            columnsLocked = true
            sidebarKeysLater.start()
        } else {
            columnsLocked = false
            const before = keysBeforeSidebar
            keysBeforeSidebar = null
            if (before && before.visible && before.enabled)
                before.forceActiveFocus(Qt.OtherFocusReason)
        }
    }
    function giveSidebarKeys() {
        if (!sidebarFloating)
            return
        if (!sidebarKeys)
            sidebarKeys = Qt.createComponent("SheetKeys.qml").createObject(root)
        sidebarKeys.give(sidebar.item, item => item.selected === true,
                         root.sidebarByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }
    // A SheetKeys, made as the sidebar first floats: most windows never float it.
    property var sidebarKeys: null
    // Once the sidebar is made: it is loaded the first time it shows.
    Timer {
        id: sidebarKeysLater
        interval: 0
        onTriggered: root.giveSidebarKeys()
    }
    // Off where the window it lies in is dressed already (MainWindow): the view inherits that
    // palette, and dressing it again set every colour of every control twice at start.
    property bool dressed: true
    Component.onCompleted: {
        if (root.dressed)
            Theme.dress(root)
        root.completed = true
        controller.firstAppear()
    }

    SplitView {
        id: split
        objectName: "columns"
        anchors.fill: parent
        // Under a floating sidebar the dimmed columns take no keys: Tab stays in the sidebar.
        enabled: !root.columnsLocked
        // Side by side, the split view's own orientation: named here, Qt.Horizontal was looked up
        // at start, and that builds the table of every one of Qt's enumerations.

        // A window narrower than the columns' preferred widths takes the room from the sidebar
        // first, then from the content column, each down to its minimum, so the conversation
        // keeps a readable width; below that the sidebar collapses (see above). The detail
        // column's own minimum keeps every column inside the window at any width.
        readonly property real handlesWidth: sidebarSlot.visible ? 2 : 1
        readonly property real detailMinimum: 176
        readonly property real detailReadable: 380
        readonly property real sidebarColumnWidth:
            Math.min(220, Math.max(180, width - 2 - 340 - detailReadable))
        readonly property real contentColumnWidth:
            Math.min(360, Math.max(340, width - handlesWidth
                                   - (sidebarSlot.visible ? sidebarColumnWidth : 0) - detailReadable))

        handle: Rectangle {
            implicitWidth: 1
            color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.1)
        }

        // The docked sidebar's room; the sidebar itself lies over it.
        Item {
            id: sidebarSlot
            objectName: "sidebarSlot"
            visible: root.sidebarShown && !root.narrow
            SplitView.preferredWidth: split.sidebarColumnWidth
            SplitView.minimumWidth: 180
        }

        // Anchored rather than laid out: the window starts without the layouts module.
        Item {
            objectName: "contentColumn"
            SplitView.preferredWidth: split.contentColumnWidth
            SplitView.minimumWidth: 340

            HoverHandler {
                id: contentHover
            }

            HeaderBar {
                id: contentHeader
                objectName: "contentHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                leadingWidth: sidebarToggle.width + 4
                // The column's own title, whichever page it shows.
                title: qsTr("对话")

                ToolButton {
                    id: sidebarToggle
                    objectName: "sidebarToggle"
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: "qrc:/quillora/icons/sidebar-toggle.svg"
                    icon.color: Theme.systemLabel
                    checkable: false
                    Accessible.name: root.sidebarShown ? qsTr("隐藏边栏") : qsTr("显示边栏")
                    // The templates' type, as in CircleButton: the style's tip compiles when it
                    // first shows, not with the window.
                    T.ToolTip.visible: hovered
                    T.ToolTip.delay: 600
                    T.ToolTip.text: Accessible.name + " (F9)"
                    // Space on the button the keyboard reached counts as the keyboard's.
                    onClicked: root.toggleSidebar(visualFocus)
                    FocusMark {}
                }
            }
            PageColumn {
                objectName: "contentPage"
                anchors.top: contentHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                page: ThreeStore.contentID
            }
        }

        PageColumn {
            id: detailColumn
            objectName: "detailPage"
            SplitView.fillWidth: true
            SplitView.minimumWidth: split.detailMinimum
            page: ThreeStore.detailID
        }
    }

    // Over the columns while the sidebar floats; a click beside it closes it, and what it dims
    // takes neither that click nor the wheel.
    Rectangle {
        objectName: "sidebarScrim"
        anchors.fill: parent
        visible: root.sidebarFloating
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: root.sidebarOpenedNarrow = false
            onWheel: wheel => wheel.accepted = true
        }
    }

    // Made the first time it shows, then kept: a window that starts narrow starts without it.
    // Not before the view is complete: until its anchors apply, it has its implicit width.
    property bool sidebarMade: false
    property bool completed: false
    Loader {
        id: sidebar
        objectName: "sidebar"
        x: root.sidebarFloating ? 0 : sidebarSlot.x
        width: root.sidebarFloating ? 220 : sidebarSlot.width
        height: parent.height
        visible: root.sidebarShown
        active: root.completed && (root.sidebarShown || root.sidebarMade)
        onLoaded: root.sidebarMade = true
        // Its values come through bindings: the loaded file sees none of this file's ids. From
        // its file, so a window that starts without it does not compile it either.
        source: "Sidebar.qml"

        // Under its rows: a floating sidebar's empty parts keep the pointer from what it covers.
        MouseArea {
            anchors.fill: parent
            z: -1
            enabled: root.sidebarFloating
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            z: 1
            visible: root.sidebarFloating
            color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.1)
        }
    }
    Binding { target: sidebar.item; property: "robotCount"; value: controller.robotCount }
    Binding { target: sidebar.item; property: "templetCount"; value: sidebarCounts.item?.templets.count ?? 0 }
    Binding { target: sidebar.item; property: "conversationCount"; value: sidebarCounts.item?.conversations.count ?? 0 }
    Binding { target: sidebar.item; property: "starCount"; value: sidebarCounts.item?.favourites.count ?? 0 }
    Connections {
        target: sidebar.item
        ignoreUnknownSignals: true
        function onPageChosen() {
            if (root.sidebarFloating)
                root.sidebarOpenedNarrow = false
        }
    }
    // A page chosen in the floating sidebar is where the user goes: it makes way for it.
    Connections {
        target: ThreeStore
        function onContentIDChanged() {
            if (root.sidebarFloating)
                root.sidebarOpenedNarrow = false
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.sidebarFloating
        onActivated: root.sidebarOpenedNarrow = false
    }
    Shortcut {
        objectName: "sidebarShortcut"
        sequence: "F9"
        context: Qt.WindowShortcut
        onActivated: root.toggleSidebar(true)
    }

    // Made only while an import runs.
    Loader {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        z: 10
        active: controller.importing
        sourceComponent: BusyIndicator {
            objectName: "importProgress"
            running: true
        }
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        onDropped: drop => {
            if (!drop.hasUrls)
                return
            controller.importDroppedFiles(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        // Nothing opens behind the sign-in sheet while it covers the window.
        enabled: HotKeyManager.enabled && !controller.signInRequired
        onActivated: HotKeyManager.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        context: Qt.ApplicationShortcut
        enabled: HotKeyManager.enabled && !controller.signInRequired
        onActivated: HotKeyManager.newChat()
    }

    // The sheets and the image viewer are hidden at start: they are made on the event loop's
    // turn after the first frame is on screen, so that frame does not wait for them. One asked
    // for sooner (the sign-in sheet of a start with nobody signed in) makes them at once. (A
    // render thread's frameSwapped reaches QML on this thread; making them as the frame goes to
    // the renderer kept this thread busy while the frame was shown.)
    property bool firstFrameShown: false
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        function onFrameSwapped() { settle.start() }
    }
    // Fires on the event loop's next turn, after what the swap itself queued.
    Timer {
        id: settle
        interval: 0
        onTriggered: root.firstFrameShown = true
    }
    readonly property bool hiddenPartsWanted: firstFrameShown || controller.signInRequired
        || GlobalKeys.showSettings || GlobalKeys.showCharactorSelectView || GlobalKeys.showAutoGPTView
        || GlobalKeys.showImageViewer
    // The conversation screen, compiled on the loader thread once the pointer comes over the
    // conversation list, so the click on a card that follows only makes it. Not at start: its
    // modules (the file dialogs, the graphical effects) would add some 11 MiB to an idle
    // window. Held here: the engine lets compiled files go that nothing holds.
    property Component conversationScreen: null
    readonly property bool conversationScreenCompiled: conversationScreen !== null
        && conversationScreen.status === Component.Ready
    // After the first frame, which a pointer resting there at start would otherwise delay.
    readonly property bool conversationScreenWanted: firstFrameShown && contentHover.hovered
    onConversationScreenWantedChanged: {
        if (!conversationScreenWanted || conversationScreen)
            return
        const source = WindowRegistry.pageSource(Pages.Chatlist)
        conversationScreen = Qt.createComponent(source, Component.Asynchronous)
        const fonts = new URL("ConversationFonts.qml", String(source)).toString()
        conversationFontsComponent = Qt.createComponent(fonts, Component.Asynchronous)
    }
    // The fonts the conversation's texts ask for, from then on loaded one a turn of the event
    // loop: the click would otherwise look each one up, match and open it on this thread.
    property Component conversationFontsComponent: null
    property Item conversationFonts: null
    readonly property bool conversationFontsCompiled: conversationFontsComponent !== null
        && conversationFontsComponent.status === Component.Ready
    onConversationFontsCompiledChanged: {
        if (conversationFontsCompiled)
            conversationFonts = conversationFontsComponent.createObject(root)
    }
    // Once compiled, a conversation screen is made ahead in the detail column, between frames.
    onConversationScreenCompiledChanged: if (conversationScreenCompiled) detailColumn.prepareSpare(Pages.Chatlist)
    Loader {
        id: hiddenParts
        objectName: "hiddenParts"
        anchors.fill: parent
        active: root.hiddenPartsWanted
        source: "WindowSheets.qml"
    }

    Binding {
        target: hiddenParts.item
        property: "signInRequired"
        value: controller.signInRequired
    }
    Binding {
        target: hiddenParts.item
        property: "viewerImageUrl"
        value: controller.viewerImageUrl
    }

    HudHost {
        anchors.fill: parent
    }
}
