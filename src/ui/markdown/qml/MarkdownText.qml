import QtQuick
import Quillora.Ui

// Rich text of one block (or cell, or item), never holding a picture, so it never fetches.
// Links open only through MarkdownLinks, which checks them again at the click.
TextEdit {
    id: text

    property bool selectable: false
    property real textSize: MarkdownTheme.bodySize

    readOnly: true
    selectByMouse: selectable
    activeFocusOnPress: selectable
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    font.family: Theme.fontFamily
    font.pixelSize: textSize
    color: MarkdownTheme.plainText
    selectionColor: Theme.appAccent
    onLinkActivated: link => MarkdownLinks.open(link)

    HoverHandler {
        cursorShape: text.hoveredLink.length > 0 ? Qt.PointingHandCursor
                                                 : text.selectable ? Qt.IBeamCursor : Qt.ArrowCursor
    }
}
