import QtQuick
import Quillora.Ui
import Quillora.Markdown

// The text of one chunk of a code block, made by the chunk's loader while the chunk is near
// sight. Its text and colours come from the block's highlighter, again at each revision.
TextEdit {
    id: codeText

    // The chunk (its loader: a delegate of the block, with its index and revision), in the
    // column that names its block and highlighter.
    readonly property var chunk: parent
    readonly property MarkdownCodeBlock codeBlock: chunk?.parent?.codeBlock ?? null
    readonly property HighlightedCode highlighter: chunk?.parent?.highlighter ?? null

    objectName: "codeChunk"
    readOnly: true
    selectByMouse: codeBlock ? codeBlock.selectable : false
    activeFocusOnPress: selectByMouse
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.NoWrap
    font: codeBlock ? codeBlock.codeFont : Qt.font({ family: "monospace" })
    color: MarkdownTheme.codeText
    selectionColor: Theme.appAccent

    // Filled from C++: the text and its colours go straight to the document.
    function fill() {
        if (highlighter && chunk)
            highlighter.fill(textDocument, chunk.index, codeBlock.lineStep)
    }
    Component.onCompleted: fill()
    Connections {
        target: codeText.highlighter
        function onRevisionChanged() { codeText.fill() }
    }
    Connections {
        target: codeText.chunk
        function onChunkRevisionChanged() { codeText.fill() }
    }
    HoverHandler {
        cursorShape: codeText.selectByMouse ? Qt.IBeamCursor : Qt.ArrowCursor
    }
}
