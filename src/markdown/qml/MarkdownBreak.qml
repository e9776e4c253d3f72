import QtQuick
import Quillora.Markdown

// A thematic break: a one-pixel line in the border colour.
Item {
    implicitHeight: 1
    Rectangle {
        width: parent.width
        height: 1
        color: MarkdownTheme.border
    }
}
