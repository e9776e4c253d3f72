import QtQuick
import QtQuick.Controls
import Quillora.Hud
import Quillora.Ui
import Quillora.Window

// A window-level sheet: its content, registered by the program or given here, is made while
// the sheet is open and sized by the kit's window-relative frame. Nothing of it is loaded
// before it first opens, so the window starts without its sheets' files.
Popup {
    id: sheet

    property int registeredSheet: -1
    property Component content: null
    // The content's file, for content that is not registered.
    property url source
    property bool shown: false
    // Set when the platform's own dismissal (Escape, a click outside) is not to close it.
    property bool locked: false
    signal dismissed()
    readonly property string bannerContainer: "AppContainerSheetID"

    readonly property Item body: loader.item as Item
    readonly property size frame: Kit.windowRelativeSize(Qt.size(parent ? parent.width : 1000,
                                                                  parent ? parent.height : 940))

    visible: shown
    modal: true
    focus: true
    padding: 0
    closePolicy: locked ? Popup.NoAutoClose : Popup.CloseOnEscape
    // Content of a fixed width (its `sheetWidth`) widens the sheet beyond the frame, never
    // beyond the window.
    // Read by name: the content is any item, most have no such property.
    readonly property real fixedContentWidth: {
        const width = body ? body["sheetWidth"] : undefined
        return width !== undefined ? width : 0
    }
    width: Math.min(parent ? parent.width : frame.width, Math.max(frame.width, fixedContentWidth))
    height: Math.min(parent ? parent.height : frame.height, frame.height)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
    onClosed: {
        if (sheet.shown)
            sheet.dismissed()
        keysBack.giveBack(parent)
    }
    // The keys go back to what had them when the sheet opened.
    readonly property KeysBack keysBack: KeysBack {}
    onAboutToShow: keysBack.note(parent)

    // The keys go into the sheet as it opens, whether its content is made before or after.
    readonly property SheetKeys keys: SheetKeys {}
    onOpened: giveKeys()
    function giveKeys() {
        if (sheet.opened)
            keys.give(sheet.body)
    }

    background: Rectangle {
        color: Theme.appBkgColor
        radius: 12
        border.width: 1
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
        // A press that only a tap handler of the content watches is otherwise handed on to
        // the tap handlers under the modal sheet: picking a character also opened the
        // conversation beneath it. This one takes the press; the content's own still see it.
        TapHandler {
            objectName: "sheetPressStop"
            gesturePolicy: TapHandler.ReleaseWithinBounds
        }
    }

    // The content while open: the given component or file, else the registered component or
    // one made from the registered file.
    readonly property Component resolved: {
        if (!sheet.shown)
            return null
        if (sheet.content)
            return sheet.content
        if (String(sheet.source) !== "")
            return Qt.createComponent(sheet.source)
        if (sheet.registeredSheet < 0 || !WindowRegistry.hasSheet(sheet.registeredSheet))
            return null
        return WindowRegistry.sheetComponent(sheet.registeredSheet)
                || Qt.createComponent(WindowRegistry.sheetSource(sheet.registeredSheet))
    }

    contentItem: Item {
        Loader {
            id: loader
            anchors.fill: parent
            active: sheet.shown
            clip: true
            sourceComponent: sheet.resolved
            onLoaded: sheet.giveKeys()
        }
        // Popups draw above the window's own HUD container, so the sheet carries one: banners
        // raised while it is open show over it, not hidden under it until it closes.
        Loader {
            id: bannerLayer
            objectName: "sheetBanners"
            anchors.fill: parent
            z: 1
            active: sheet.shown
            // The literal of bannerContainer: what a Loader makes sees none of this file's ids.
            sourceComponent: OverlayContainer {
                containerName: "AppContainerSheetID"
                configuration: Hud.hudContainerConfiguration
                Component.onCompleted: Hud.push(containerName)
                Component.onDestruction: Hud.remove(containerName)
            }
        }
    }
}
