import QtQuick
import Quillora.Ui
import Quillora.Markdown

// A block quote: small capitals of medium weight on a faint label-coloured ground, with a
// red bar along its leading edge.
Item {
    id: quote

    property string richText
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    implicitHeight: content.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.05)
    }
    MarkdownText {
        id: content
        width: quote.width
        padding: 12
        leftPadding: 4 + 16
        richText: quote.richText
        selectable: quote.selectable
        color: quote.textColor
        textSize: quote.textSize
        font.capitalization: Font.SmallCaps
        font.weight: Font.Medium
    }
    Rectangle {
        width: 4
        height: parent.height
        color: MarkdownTheme.quoteBar
    }
}
