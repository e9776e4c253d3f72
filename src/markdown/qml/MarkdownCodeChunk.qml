import QtQuick
import Quillora.Ui
import Quillora.Markdown

// The text of one chunk of a code block, made by the chunk's loader while the chunk is near
// sight. Its text and colours come from the block's highlighter, again at each revision. The
// text sits in an item of the chunk's size: a loader asks the item it sizes for its natural
// width, which a text edit finds by laying its text out twice more, at every change.
Item {
    id: holder

    // The chunk (its loader: a delegate of the block, with its index and revision), in the
    // column that names its block and highlighter.
    readonly property var chunk: parent
    readonly property MarkdownCodeBlock codeBlock: chunk?.parent?.codeBlock ?? null
    readonly property HighlightedCode highlighter: chunk?.parent?.highlighter ?? null

    TextEdit {
        id: codeText

        objectName: "codeChunk"
        anchors.fill: parent
        readOnly: true
        selectByMouse: holder.codeBlock ? holder.codeBlock.selectable : false
        activeFocusOnPress: selectByMouse
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.NoWrap
        font: holder.codeBlock ? holder.codeBlock.codeFont : Qt.font({ family: "monospace" })
        color: MarkdownTheme.codeText
        selectionColor: Theme.appAccent

        // Filled from C++: the text and its colours go straight to the document.
        function fill() {
            if (holder.highlighter && holder.chunk)
                holder.highlighter.fill(textDocument, holder.chunk.index, holder.codeBlock.lineStep)
        }
        // A copy of the selection gives the code as written, without the cuts of the view.
        function copiedText(): string {
            return holder.highlighter && holder.chunk
                ? holder.highlighter.copiedText(holder.chunk.index, selectionStart, selectionEnd)
                : selectedText
        }
        function continuesLine(): bool {
            return holder.highlighter && holder.chunk ? holder.highlighter.continuesLine(holder.chunk.index) : false
        }
        Component.onCompleted: fill()
        Connections {
            target: holder.highlighter
            function onRevisionChanged() { codeText.fill() }
        }
        Connections {
            target: holder.chunk
            function onChunkRevisionChanged() { codeText.fill() }
        }
        HoverHandler {
            cursorShape: codeText.selectByMouse ? Qt.IBeamCursor : Qt.ArrowCursor
        }
    }
}
