import QtQuick
import Quillora.Ui

// Headings: level 1 in "Trebuchet MS" bold at 2.5 em; levels 2 to 6 semibold, level 2 over a
// divider, level 6 in the tertiary text colour.
Column {
    id: heading

    property string richText
    property int level: 1
    property bool selectable: false
    property color baseColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    readonly property var sizes: [2.5, 1.5, 1.25, 1, 0.875, 0.85]

    MarkdownText {
        width: heading.width
        text: heading.richText
        selectable: heading.selectable
        textSize: heading.textSize * heading.sizes[Math.max(1, Math.min(6, heading.level)) - 1]
        font.family: heading.level === 1 ? "Trebuchet MS" : Theme.fontFamily
        font.weight: heading.level === 1 ? Font.Bold : Font.DemiBold
        color: heading.level === 6 ? MarkdownTheme.tertiaryText : heading.baseColor
        bottomPadding: heading.level === 2 ? textSize * 0.3 : 0
    }
    Rectangle {
        visible: heading.level === 2
        width: heading.width
        height: 1
        color: MarkdownTheme.divider
    }
}
