import QtQuick
import Quillora.Ui

// The text of a section. Stands where the themed Markdown view goes; only this file changes
// when it comes.
TextEdit {
    id: root

    property var markdownContent
    property bool selectable: true
    property color baseColor: Theme.systemLabel

    readOnly: true
    selectByMouse: selectable
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: 14
    color: baseColor
    selectionColor: Theme.brandOrange
}
