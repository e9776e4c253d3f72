pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Hud

// The application's one sheet: shows VelitraGlobalKeys.showSheetModel while it is presented.
// Each sheet's content hosts a HUD container of its own, named by the model's containID, and
// is the banner target while it is on screen.
Item {
    id: presenter

    property ShowSheetModel model: VelitraGlobalKeys.showSheetModel
    readonly property alias sheet: sheet
    property Item body: null

    anchors.fill: parent

    Popup {
        id: sheet

        parent: presenter
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        visible: presenter.model !== null && presenter.model.presented
        x: (presenter.width - width) / 2
        y: Math.max(0, (presenter.height - height) / 2)
        padding: 0
        width: Math.min(presenter.width, Math.max(360, presenter.body ? presenter.body.implicitWidth : 0))
        height: Math.min(presenter.height, Math.max(240, presenter.body ? presenter.body.implicitHeight : 0))

        // The platform's own dismissal (Escape) ends the presentation.
        onClosed: {
            if (presenter.model)
                presenter.model.presented = false
        }

        background: Item {
            // A soft shadow of plain shapes, so it shows with every renderer.
            Repeater {
                model: 8
                Rectangle {
                    required property int index
                    x: -index
                    y: 4 - index
                    width: parent.width + 2 * index
                    height: parent.height + 2 * index
                    radius: 12 + index
                    color: Qt.rgba(0, 0, 0, 0.018)
                }
            }
            Rectangle {
                anchors.fill: parent
                color: palette.window
                radius: 12
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            }
        }

        contentItem: Item {
            Repeater {
                // A new model, even with the same content, makes a new body with a new container.
                model: presenter.model && presenter.model.presented && presenter.model.sheetContent
                       ? [presenter.model] : []
                delegate: SheetBody {
                    width: sheet.availableWidth
                    height: sheet.availableHeight
                    Component.onCompleted: presenter.body = this
                    Component.onDestruction: {
                        if (presenter.body === this)
                            presenter.body = null
                    }
                }
            }
        }
    }

    SystemPalette { id: palette }
}
