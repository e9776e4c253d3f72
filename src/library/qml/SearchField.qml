import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The search field over a library list: several keywords separated by spaces. Its colours come
// from the theme, so it reads the same in the window's columns and in its sheets.
TextField {
    id: field
    TextEditMenu { editor: field }

    placeholderText: qsTr("支持多个关键字，以空格分割")
    placeholderTextColor: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.4)
    color: Theme.systemLabel
    selectionColor: Theme.brandOrange
    font.family: Theme.fontFamily
    font.pixelSize: 14
    selectByMouse: true
    leftPadding: 10
    rightPadding: 10
    // In a sheet Escape goes on to the sheet and closes it at once; elsewhere it leaves the field.
    property bool passesEscape: false
    Keys.onEscapePressed: event => {
        if (field.passesEscape)
            event.accepted = false
        else
            field.focus = false
    }
    background: Rectangle {
        implicitHeight: 34
        radius: 8
        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
        border.width: field.activeFocus ? 1 : 0
        border.color: Theme.brandOrange
    }
}
