import QtQuick
import QtQuick.Controls
import Quillora.Account
import Quillora.Hud
import Quillora.Ui

// The profile panel of a signed-in user: picture, name with its verification mark and the
// action cards. The picture's badge opens the editor, "退出登录" the profile page, where the
// user signs out. The cards are made anew whenever the stored user changes.
Rectangle {
    id: panel

    property url logo
    // Cards in front of the built-in ones; the last given comes first.
    property var extraModels: []
    property bool showEditUser: false
    property string safariLink: ""
    property bool userRefreshLoading: false
    readonly property alias editorSheet: editorSheet
    readonly property alias webSheet: webSheet

    // The cards of the stored user now; each grid takes them once, when it is built.
    function cards() {
        const list = Array.from(AccountSession.profileCards)
        for (let i = 0; i < extraModels.length; ++i)
            list.unshift(extraModels[i])
        return list
    }
    readonly property UserViewMonitor printer: UserViewMonitor {}

    // What a tap on a card does, by its name.
    signal cardAction(string name)

    // Relative to the window, as every sheet of the account is.
    readonly property size windowSize: Window.window ? Qt.size(Window.window.width, Window.window.height)
                                                     : Qt.size(1000, 1400)
    implicitWidth: Math.max(500, Math.min(1000, windowSize.width / 1.5))
    implicitHeight: Math.max(500, Math.min(1000, windowSize.height / 1.5))
    color: Theme.inkNavy

    function copyShareLink() { return AccountSession.copyShareLink() }
    function refreshUser() {
        userRefreshLoading = true
        AccountSession.refresh()
    }
    // A card runs its own action when it brings one (the extra cards); the built-in ones are
    // the panel's.
    function act(entry) {
        if (typeof entry.action === "function")
            entry.action()
        else if (entry.name === "邀请链接")
            copyShareLink()
        else if (entry.name === "退出登录")
            safariLink = AccountSession.profilePageAddress
        cardAction(entry.name)
    }

    Connections {
        target: AccountSession
        // The first refresh that ends stops the indicator.
        function onRefreshFinished() { panel.userRefreshLoading = false }
        function onUserRevisionChanged() { grid.rebuild() }
    }

    Label {
        id: title
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        text: qsTranslate("Localizable", "个人资料")
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.bold: true
    }

    Flickable {
        id: scroller
        objectName: "profileScroll"
        anchors.top: title.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        ScrollBar.vertical: ScrollBar {}
        // Pulled down past the top: the same refresh as the button, without its indicator.
        onDragEnded: {
            if (contentY < -70)
                AccountSession.refresh()
        }

        Column {
            id: column
            width: scroller.width
            spacing: 10

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 270
                height: 204
                Image {
                    anchors.fill: parent
                    source: "qrc:/quillora/account/avatar-back.svg"
                    sourceSize.width: 540
                    sourceSize.height: 408
                }
                Avatar {
                    objectName: "profileAvatar"
                    anchors.centerIn: parent
                    url: AccountSession.avatarUrl
                    size: Qt.size(120, 120)
                    editable: true
                    logo: panel.logo
                    onEditRequested: panel.showEditUser = true
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Label {
                    objectName: "profileName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, column.width - 80)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 25
                    font.weight: Font.Medium
                    text: AccountSession.userName !== undefined ? AccountSession.userName
                                                                 : qsTranslate("Localizable", "昵称")
                }
                Item {
                    objectName: "profileVerified"
                    visible: AccountSession.verified !== undefined
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    property color tint: AccountSession.verified === true ? Theme.successGreen : Theme.gray183
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: parent.tint
                    }
                    Image {
                        anchors.fill: parent
                        source: "qrc:/quillora/account/checkmark-circle.svg"
                        sourceSize.width: 56
                        sourceSize.height: 56
                    }
                }
            }

            Grid {
                id: grid
                objectName: "profileGrid"
                anchors.horizontalCenter: parent.horizontalCenter
                // As many columns as fit, 30 apart, centred, 30 from the edges.
                padding: 30
                columns: Math.max(1, Math.floor((column.width - 60 + 30) / (165 + 30)))
                columnSpacing: 30
                rowSpacing: 20
                property var built: []
                // Laid out at once, as the cards arrive: they are in place for the first tap.
                function rebuild() {
                    built = panel.cards()
                    forceLayout()
                }
                Component.onCompleted: rebuild()
                Repeater {
                    model: grid.built
                    delegate: Card {
                        required property var modelData
                        entry: modelData
                    }
                    // Wired from here: a delegate sees none of this file's ids.
                    onItemAdded: (index, item) => {
                        const card = item as Card
                        card.tapped.connect(() => panel.act(card.entry))
                    }
                }
            }
        }
    }

    Button {
        objectName: "profileRefresh"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        flat: true
        Accessible.name: qsTranslate("Localizable", "刷新")
        contentItem: Item {
            implicitWidth: panel.userRefreshLoading ? 20 : refreshText.implicitWidth
            implicitHeight: Math.max(20, refreshText.implicitHeight)
            BusyIndicator {
                objectName: "profileRefreshing"
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: panel.userRefreshLoading
                running: visible
                palette.dark: "white"
            }
            Label {
                id: refreshText
                anchors.centerIn: parent
                visible: !panel.userRefreshLoading
                text: qsTranslate("Localizable", "刷新")
                color: Theme.appAccent
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
        onClicked: panel.refreshUser()
    }

    Button {
        objectName: "profileCancel"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 8
        flat: true
        contentItem: Label {
            text: qsTranslate("Localizable", "取消")
            color: Theme.appAccent
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        onClicked: AccountSession.closeSheet()
    }

    Popup {
        id: editorSheet
        objectName: "editorSheet"
        parent: Overlay.overlay
        modal: true
        // Escape goes to the popup with the focus: without it the panel's own sheet would take
        // it and close the panel with its editor.
        focus: true
        visible: panel.showEditUser
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: panel.showEditUser = false
        background: Rectangle { color: Theme.appBkgColor; radius: 12 }
        contentItem: Loader {
            active: panel.showEditUser
            sourceComponent: UserEditView {}
            // Wired from here: what a Loader makes sees none of this file's ids.
            onLoaded: {
                const editor = item as UserEditView
                editor.logo = Qt.binding(() => panel.logo)
                editor.closeRequested.connect(() => panel.showEditUser = false)
            }
        }
    }

    Popup {
        id: webSheet
        objectName: "profileWebSheet"
        parent: Overlay.overlay
        modal: true
        focus: true
        visible: panel.safariLink !== ""
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: panel.safariLink = ""
        background: Rectangle { color: Theme.appBkgColor; radius: 12 }
        // Made with its address, which its session reads as it starts.
        contentItem: Loader {
            readonly property string address: panel.safariLink
            onAddressChanged: {
                if (address === "")
                    source = ""
                else
                    setSource("AccountWebSheet.qml", { url: address, exitHandler: () => panel.safariLink = "" })
            }
        }
    }
}
