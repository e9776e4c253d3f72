import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// The help text under a parameter row.
Label {
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    color: Theme.systemLabel
    opacity: 0.6
    font.family: Theme.fontFamily
    font.pixelSize: 12
}
