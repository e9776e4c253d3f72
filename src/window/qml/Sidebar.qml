pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Foundation
import Quillora.Ui
import Quillora.Window

// The sidebar: one row per sidebar page with its live count, the user section and "设置".
// Choosing a row shows its page in the content column and closes the detail column.
Rectangle {
    id: sidebar

    property int robotCount
    property int templetCount
    property int conversationCount
    property int starCount
    // A row was chosen, the page shown already or not.
    signal pageChosen()

    color: Theme.dark ? Qt.darker(Theme.appBkgColor, 1.15) : Qt.darker(Theme.appBkgColor, 1.03)

    function countOf(kind) {
        switch (kind) {
        case Pages.Charactor: return sidebar.robotCount
        case Pages.Mytemplet: return sidebar.templetCount
        case Pages.Mine: return sidebar.conversationCount
        case Pages.Star: return sidebar.starCount
        case Pages.Tutorial: return 2
        }
        return 0
    }
    function iconOf(kind) {
        switch (kind) {
        case Pages.Charactor: return "qrc:/quillora/icons/sidebar-characters.svg"
        case Pages.Mytemplet: return "qrc:/quillora/icons/sidebar-templates.svg"
        case Pages.Mine: return "qrc:/quillora/icons/sidebar-conversations.svg"
        case Pages.Star: return "qrc:/quillora/icons/sidebar-favourites.svg"
        case Pages.Tutorial: return "qrc:/quillora/icons/sidebar-course.svg"
        }
        return ""
    }

    // Anchored rather than laid out: the window's first frame holds the sidebar, and starts
    // without the layouts module.
    HeaderBar {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("首页")
        color: "transparent"
    }

    ListView {
        id: rows
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false
        objectName: "sidebarRows"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        height: contentHeight
        interactive: false
        spacing: 2
        model: Pages.sidebarPages()
        delegate: SidebarItemView {
            required property var modelData
            required property int index
            objectName: "sidebarRow" + index
            x: 8
            width: ListView.view.width - 16
            page: modelData
            iconSource: sidebar.iconOf(modelData.kind)
            count: sidebar.countOf(modelData.kind)
            selected: ThreeStore.contentID !== undefined && ThreeStore.contentID.equals(modelData)
            onClicked: {
                ThreeStore.selectContent(modelData)
                sidebar.pageChosen()
            }
        }
    }

    Label {
        id: userSectionHeader
        objectName: "userSectionHeader"
        anchors.top: rows.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        text: qsTr("用户信息")
        color: Theme.systemLabel
        opacity: 0.55
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.bold: true
    }
    Loader {
        id: userBanner
        objectName: "userBanner"
        anchors.top: userSectionHeader.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        Component.onCompleted: {
            const registered = WindowRegistry.sheetComponent(WindowRegistry.UserBanner)
            if (registered)
                sourceComponent = registered
            else if (WindowRegistry.hasSheet(WindowRegistry.UserBanner))
                source = WindowRegistry.sheetSource(WindowRegistry.UserBanner)
        }
    }

    Button {
        objectName: "settingsButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        flat: true
        text: qsTr("设置")
        icon.source: "qrc:/quillora/icons/settings.svg"
        icon.color: Theme.systemLabel
        font.family: Theme.fontFamily
        Accessible.name: qsTr("设置")
        onClicked: GlobalKeys.showSettings = true
    }
}
