import QtQuick
import Quillora.Ui
import Quillora.Markdown

// The lines of one chunk of a block shown as written, made by the chunk's loader while the
// chunk is near sight: one plain Text of the lines in sight, its selection drawn under it by
// the item around it.
MarkdownPlainText {
    id: chunkText

    // The chunk (its loader, with its index and revision), in the column that names its block.
    readonly property var chunk: parent
    readonly property MarkdownPlainBlock plainBlock: chunk?.parent?.plainBlock ?? null

    objectName: "plainChunk"
    width: chunk ? chunk.width : label.implicitWidth
    height: chunk ? chunk.height : label.implicitHeight
    textItem: label
    font: plainBlock ? plainBlock.codeFont : Qt.font({ family: "monospace" })
    lineStep: plainBlock ? plainBlock.lineStep : 16
    // The lines keep their colour when selected (a Text has no colour for a part of it), so the
    // selection is a tint of the accent they stay legible on, in both looks.
    selectionColor: Qt.rgba(Theme.appAccent.r, Theme.appAccent.g, Theme.appAccent.b, 0.55)

    function fill() {
        if (plainBlock && chunk)
            plainBlock.lines.fill(chunkText, chunk.index)
    }
    Component.onCompleted: fill()
    Connections {
        target: chunkText.chunk
        function onChunkRevisionChanged() { chunkText.fill() }
    }
    HoverHandler {
        cursorShape: chunkText.plainBlock && chunkText.plainBlock.selectable ? Qt.IBeamCursor : Qt.ArrowCursor
    }

    Text {
        id: label
        textFormat: Text.PlainText
        font: chunkText.font
        color: MarkdownTheme.codeText
        lineHeightMode: Text.FixedHeight
        lineHeight: chunkText.lineStep
    }
}
