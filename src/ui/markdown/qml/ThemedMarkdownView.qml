import QtQuick
import Quillora.Ui

// The one way the app shows Markdown: an answer's parsed content (or a text, parsed here)
// drawn block by block in the app's look. Blocks are diffed in C++, so a streaming answer
// updates only its growing last block and finished blocks keep their items.
Item {
    id: markdownView

    // A MarkdownContent, as a message row carries it; or set text instead.
    property var content
    property string text
    // Off by default; a selection stays within one block.
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    readonly property int blockCount: blocks.count
    readonly property MarkdownBlockModel model: blockModel

    implicitWidth: 400
    implicitHeight: column.implicitHeight

    onContentChanged: {
        if (content !== undefined && content !== null)
            blockModel.content = content
    }
    onTextChanged: blockModel.text = text
    Component.onCompleted: {
        if (content !== undefined && content !== null)
            blockModel.content = content
        else if (text.length > 0)
            blockModel.text = text
    }

    // The block item of a row, or null (for tests and callers that scroll to a block).
    function blockItem(row) {
        return blocks.itemAt(row)
    }

    MarkdownBlockModel {
        id: blockModel
        linkColor: Theme.systemMint
    }

    Column {
        id: column
        width: markdownView.width

        Repeater {
            id: blocks
            model: blockModel
            delegate: MarkdownBlockDelegate {
                width: column.width
                view: markdownView
            }
        }
    }
}
