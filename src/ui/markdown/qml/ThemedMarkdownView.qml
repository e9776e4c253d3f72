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
    // The last block's margin below is not part of the view. Only the view looks at the count:
    // a binding on it in every block would re-run in all of them for each block added.
    implicitHeight: {
        const last = blocks.count > 0 ? blocks.itemAt(blocks.count - 1) : null
        return column.implicitHeight - (last ? last.bottomPadding : 0)
    }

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

    // One component per kind for all blocks; a loaded item's parent is the Loader of its block.
    function componentFor(type) {
        switch (type) {
        case "heading": return heading
        case "code": return codeBlock
        case "table": return table
        case "quote": return quote
        case "list": return list
        case "break": return rule
        default: return paragraph
        }
    }

    Component {
        id: paragraph
        MarkdownParagraph {
            readonly property Item block: parent?.block ?? null
            richText: block?.richText ?? ""
            selectable: markdownView.selectable
            color: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: heading
        MarkdownHeading {
            readonly property Item block: parent?.block ?? null
            richText: block?.richText ?? ""
            level: block?.level ?? 1
            selectable: markdownView.selectable
            baseColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: codeBlock
        MarkdownCodeBlock {
            readonly property Item block: parent?.block ?? null
            code: block?.code ?? ""
            language: block?.language ?? ""
            textSize: markdownView.textSize
        }
    }
    Component {
        id: table
        MarkdownTable {
            readonly property Item block: parent?.block ?? null
            rows: block?.tableRows ?? []
            alignments: block?.tableAlignments ?? []
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: quote
        MarkdownQuote {
            readonly property Item block: parent?.block ?? null
            richText: block?.richText ?? ""
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: list
        MarkdownList {
            readonly property Item block: parent?.block ?? null
            richText: block?.richText ?? ""
            taskItems: block?.taskItems ?? []
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: rule
        MarkdownBreak {}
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
