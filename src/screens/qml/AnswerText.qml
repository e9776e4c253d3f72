import QtQuick
import Quillora.Markdown

// The text of a section as themed Markdown: the parsed answer when the row carries one (a
// streaming answer then updates only its growing last block), else the text, parsed here.
Item {
    id: root

    property string text
    property var markdownContent
    property bool selectable: true
    property color baseColor: MarkdownTheme.plainText
    readonly property bool hasContent: markdownContent !== undefined && markdownContent !== null
    // Nothing to show. With parsed content the text is not read: a streaming answer grows
    // with each chunk, and each read would copy all of it into the script heap.
    readonly property bool empty: hasContent ? markdownContent.blockCount === 0 : text.length === 0
    readonly property alias view: view

    implicitHeight: view.implicitHeight

    ThemedMarkdownView {
        id: view
        width: root.width
        content: root.hasContent ? root.markdownContent : undefined
        selectable: root.selectable
        textColor: root.baseColor
    }
    // Parsed content wins; the text is parsed only for rows that carry none.
    Binding {
        target: view
        property: "text"
        value: root.hasContent ? "" : root.text
        when: !root.hasContent
        restoreMode: Binding.RestoreNone
    }
}
