pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Quillora.Hud

// The application's one sheet: shows VelitraGlobalKeys.showSheetModel while it is presented.
// Each sheet's content hosts a HUD container of its own, named by the model's containID, and
// is the banner target while it is on screen.
Item {
    id: presenter

    property ShowSheetModel model: VelitraGlobalKeys.showSheetModel
    // Null until the first sheet is presented.
    property T.Popup sheet: null
    property Item body: null

    anchors.fill: parent

    // The popup and the sheet's body are made, from their own files, as the first sheet is
    // presented: a window starts without compiling them. Kept from then on.
    readonly property bool presented: model !== null && model.presented
    onPresentedChanged: makeSheet()
    Component.onCompleted: makeSheet()
    function makeSheet() {
        if (!presented || sheet)
            return
        const component = Qt.createComponent("SheetPopup.qml")
        sheet = component.createObject(presenter, { presenter: presenter }) as T.Popup
        if (!sheet)
            console.error("the sheet did not load:", component.errorString())
    }
}
