pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quillora.App
import Quillora.Ui

// The window's menu bar: the application menu with the update check. A newer release is offered
// in a dialog; nothing happens unless the user takes it.
MenuBar {
    id: bar

    required property CheckForUpdatesViewModel updateCheck

    // The bar and its menus follow the window's light or dark appearance; their texts keep the
    // application palette, whose disabled group greys a disabled item.
    palette.window: Theme.chatListBkgColor
    palette.button: Theme.chatListBkgColor
    palette.base: Theme.chatListBkgColor
    // The open menu's title is marked with this fill; the outline grey left its text unreadable.
    palette.mid: Theme.sectionBackground
    font.family: Theme.fontFamily

    // The style's menu drawn here, without its item type and scroll indicator: the window's
    // first frame shows only the menu's title, and the style's menu compiled their files with it.
    T.Menu {
        id: applicationMenu
        objectName: "applicationMenu"
        title: qsTr("洛禾")
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding)
        margins: 0
        overlap: 1
        contentItem: ListView {
            implicitHeight: contentHeight
            model: applicationMenu.contentModel
            interactive: false
            clip: true
            currentIndex: applicationMenu.currentIndex
        }
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 40
            color: applicationMenu.palette.window
            border.color: applicationMenu.palette.dark
        }

        // The item is made as the menu first opens, from its own file: laid out with the
        // window, its emoji brought the colour emoji font into the start.
        onAboutToShow: {
            if (count === 0)
                addItem(Qt.createComponent("UpdateMenuItem.qml").createObject(contentItem, { updateCheck: bar.updateCheck }))
        }
    }

    // Made on the first offer, from its own file: the window starts without it and its
    // dialog types. It opens over the window through the bar: the loader is not in the scene.
    Loader {
        id: offerLoader
        active: false
        source: "UpdateOfferDialog.qml"
        onLoaded: item.parent = bar.Overlay.overlay
    }
    Connections {
        target: offerLoader.item
        function onAccepted() { bar.updateCheck.acceptOffer() }
    }

    Loader {
        id: addressLoader
        active: false
        source: "BrowserAddressDialog.qml"
        onLoaded: item.parent = bar.Overlay.overlay
    }

    Connections {
        target: bar.updateCheck
        function onBrowserUnavailable(text, address) {
            addressLoader.active = true
            addressLoader.item.text = text
            addressLoader.item.address = address
            addressLoader.item.open()
        }
        function onOffered(title, text, acceptText, laterText) {
            offerLoader.active = true
            const offer = offerLoader.item
            offer.title = title
            offer.text = text
            offer.acceptText = acceptText
            offer.laterText = laterText
            offer.open()
        }
    }
}
