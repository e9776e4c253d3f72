import QtQuick
import Quillora.Ui
import Quillora.Markdown

// Rich text of a row of blocks (or a cell, or an item), never holding a picture, so it never
// fetches. Links open only through MarkdownLinks, which checks them again at the click.
TextEdit {
    id: text

    // The text to show. It reaches the item once the item is complete and has its width: a
    // text given before would be laid out first without wrapping and then again at the width.
    property string richText
    // Set once complete.
    property bool showsText: false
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
    onRichTextChanged: if (showsText) MarkdownRichText.show(text, richText)
    Component.onCompleted: {
        showsText = true
        if (richText.length > 0)
            MarkdownRichText.show(text, richText)
    }

    // Struck text takes its line in the platform red.
    MarkdownStrikeLines {
        objectName: "strikeLines"
        anchors.fill: parent
        edit: text
        color: Theme.systemRed
    }

    HoverHandler {
        cursorShape: text.hoveredLink.length > 0 ? Qt.PointingHandCursor
                                                 : text.selectable ? Qt.IBeamCursor : Qt.ArrowCursor
    }
}
