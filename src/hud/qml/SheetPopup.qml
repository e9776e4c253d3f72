pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Hud

// The application's sheet as a popup over its presenter, made when the first sheet is presented.
Popup {
    id: sheet

    required property SheetPresenter presenter

    parent: sheet.presenter
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    visible: sheet.presenter.model !== null && sheet.presenter.model.presented
    x: (sheet.presenter.width - width) / 2
    y: Math.max(0, (sheet.presenter.height - height) / 2)
    padding: 0
    width: Math.min(sheet.presenter.width, Math.max(360, sheet.presenter.body ? sheet.presenter.body.implicitWidth : 0))
    height: Math.min(sheet.presenter.height, Math.max(240, sheet.presenter.body ? sheet.presenter.body.implicitHeight : 0))

    // The platform's own dismissal (Escape) ends the presentation.
    onClosed: {
        if (sheet.presenter.model)
            sheet.presenter.model.presented = false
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
            color: systemPalette.window
            radius: 12
            border.width: 1
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
        }
    }

    contentItem: Item {
        Repeater {
            // A new model, even with the same content, makes a new body with a new container.
            model: sheet.presenter.model && sheet.presenter.model.presented && sheet.presenter.model.sheetContent
                   ? [sheet.presenter.model] : []
            delegate: SheetBody {
                width: sheet.availableWidth
                height: sheet.availableHeight
                Component.onCompleted: sheet.presenter.body = this
                Component.onDestruction: {
                    if (sheet.presenter.body === this)
                        sheet.presenter.body = null
                }
            }
        }
    }

    SystemPalette { id: systemPalette }
}
