import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
    readonly property alias settingsSheet: settingsSheet

    implicitWidth: 1000
    implicitHeight: 940
    // The controls of every column and sheet follow the theme, dark mode included.
    palette.highlight: Theme.brandOrange
    palette.window: Theme.appBkgColor
    palette.windowText: Theme.systemLabel
    palette.base: Theme.dark ? "#2c2c2e" : "#ffffff"
    palette.alternateBase: Theme.dark ? "#3a3a3c" : "#f2f2f7"
    palette.text: Theme.systemLabel
    palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
    palette.buttonText: Theme.systemLabel
    palette.mid: Theme.dark ? "#545458" : "#c7c7cc"
    palette.light: Theme.dark ? "#636366" : "#ffffff"
    palette.midlight: Theme.dark ? "#48484a" : "#d1d1d6"
    palette.dark: Theme.dark ? "#aeaeb2" : "#3a3a3c"

    WindowController {
        id: controller
    }

    // The sidebar's live counts.
    BotCount { id: templets; listKey: "templet" }
    BotCount { id: conversations; listKey: "conversaion" }
    BotCount { id: favourites; listKey: "star" }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    SplitView {
        id: split
        objectName: "columns"
        anchors.fill: parent
        orientation: Qt.Horizontal

        // A window narrower than the columns' preferred widths takes the room from the sidebar
        // first, then from the content column, each down to its minimum; the detail column keeps
        // its own, so no column runs out of the window even at the window's minimum width.
        readonly property real handlesWidth: 2
        readonly property real detailMinimum: 176
        readonly property real sidebarColumnWidth:
            Math.min(220, Math.max(180, width - handlesWidth - 360 - detailMinimum))
        readonly property real contentColumnWidth:
            Math.min(360, Math.max(340, width - handlesWidth - sidebarColumnWidth - detailMinimum))

        handle: Rectangle {
            implicitWidth: 1
            color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.1)
        }

        Sidebar {
            objectName: "sidebar"
            SplitView.preferredWidth: split.sidebarColumnWidth
            SplitView.minimumWidth: 180
            robotCount: controller.robotCount
            templetCount: templets.count
            conversationCount: conversations.count
            starCount: favourites.count
        }

        ColumnLayout {
            objectName: "contentColumn"
            SplitView.preferredWidth: split.contentColumnWidth
            SplitView.minimumWidth: 340
            spacing: 0

            HeaderBar {
                Layout.fillWidth: true
                // The content page names itself ("对话", "精选", "模板" …).
                title: ThreeStore.contentID ? ThreeStore.contentID.title : qsTr("对话")
            }
            PageColumn {
                objectName: "contentPage"
                Layout.fillWidth: true
                Layout.fillHeight: true
                page: ThreeStore.contentID
            }
        }

        PageColumn {
            objectName: "detailPage"
            SplitView.fillWidth: true
            SplitView.minimumWidth: split.detailMinimum
            page: ThreeStore.detailID
        }
    }

    BusyIndicator {
        objectName: "importProgress"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        z: 10
        running: controller.importing
        visible: running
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

    Component {
        id: settingsPage
        SettingsView {}
    }
    // A page pushed on a sheet's navigation stack.
    Component {
        id: pageScreen
        PageColumn {
            property var destination
            property NavigationStackPathManager pathManager
            page: destination
        }
    }

    WindowSheet {
        objectName: "characterSheet"
        registeredSheet: WindowRegistry.CharacterPicker
        shown: GlobalKeys.showCharactorSelectView
        onDismissed: GlobalKeys.showCharactorSelectView = false
    }
    WindowSheet {
        objectName: "agentSheet"
        registeredSheet: WindowRegistry.Agent
        shown: GlobalKeys.showAutoGPTView
        onDismissed: GlobalKeys.showAutoGPTView = false
    }
    WindowSheet {
        id: settingsSheet
        objectName: "settingsSheet"
        // Made afresh each time it opens, so it shows the values stored then; its pages sit
        // on a navigation stack of their own.
        content: Component {
            EmbedNavigation {
                objectName: "settingsNavigation"
                initialItem: settingsPage
                destinationView: pageScreen
            }
        }
        shown: GlobalKeys.showSettings
        onDismissed: GlobalKeys.showSettings = false
    }
    WindowSheet {
        objectName: "signInSheet"
        registeredSheet: WindowRegistry.SignIn
        shown: controller.signInRequired
        // It closes only when a user is stored.
        locked: true
    }

    ImageViewer {
        objectName: "imageViewer"
        imageUrl: controller.viewerImageUrl
    }

    HudHost {
        anchors.fill: parent
    }

    Component.onCompleted: controller.firstAppear()
}
