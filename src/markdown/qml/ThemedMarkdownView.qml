pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui
import Quillora.Markdown

// The one way the app shows Markdown: an answer's parsed content (or a text, parsed here)
// drawn row by row in the app's look: neighbouring text blocks share one rich text, code,
// tables, task lists, quotes and breaks have items of their own. Rows are diffed in C++, so a
// streaming answer updates only its growing last row and finished rows keep their items; only
// the rows near what the window shows are made.
Item {
    id: markdownView

    // A MarkdownContent, as a message row carries it; or set text instead. Held by the model
    // alone: a script value would keep each streamed content until the script heap is
    // collected. Undefined leaves what is shown as it is.
    property alias content: blockModel.content
    property string text
    // Off by default; a selection runs across the blocks of the view, code included.
    property bool selectable: false
    readonly property alias selectedText: selection.selectedText
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    // Rows, not blocks: a row of text holds several blocks.
    readonly property int blockCount: column.count
    readonly property MarkdownBlockModel model: blockModel

    implicitWidth: 400
    // The last block's margin below is not part of the view. Only the view looks at the count:
    // a binding on it in every block would re-run in all of them for each block added.
    implicitHeight: column.implicitHeight - column.lastMarginBelow

    onTextChanged: blockModel.text = text
    Component.onCompleted: {
        if (blockModel.content.blockCount === 0 && text.length > 0)
            blockModel.text = text
        column.updateRows()
    }

    // The item of a row, or null while the row is far from sight (for tests and callers that
    // scroll to a row).
    function blockItem(row) {
        return column.itemAt(row)
    }

    // One component per kind for all rows (and one for a row's pictures); an item's parent is its
    // MarkdownRow, which makes it. Items take their row's width themselves.
    function componentFor(type) {
        switch (type) {
        case "pictures": return pictures
        case "code": return codeBlock
        case "plain": return plainBlock
        case "table": return table
        case "quote": return quote
        case "list": return list
        case "break": return rule
        default: return paragraph
        }
    }

    Component {
        id: paragraph
        // Its row puts the text into it. A clip starts batches of the renderer's own, so no
        // batch carries more than one row's glyphs: the renderer's pooled batches each keep
        // buffers as large as the largest geometry they have carried, and with the text in sight
        // in one batch, each of them in turn came to hold a screenful of glyphs.
        MarkdownText {
            readonly property Item block: parent
            width: block?.width ?? 0
            clip: true
            selectable: markdownView.selectable
            color: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: codeBlock
        // Its row puts the code into it.
        MarkdownCodeBlock {
            readonly property Item block: parent
            width: block?.width ?? 0
            language: block?.language ?? ""
            shown: block?.shown ?? false
            selectable: markdownView.selectable
            textSize: markdownView.textSize
        }
    }
    Component {
        id: plainBlock
        // Lines shown as written; its row puts them into it.
        MarkdownPlainBlock {
            readonly property Item block: parent
            width: block?.width ?? 0
            shown: block?.shown ?? false
            selectable: markdownView.selectable
            textSize: markdownView.textSize
        }
    }
    Component {
        id: table
        MarkdownTable {
            readonly property Item block: parent
            width: block?.width ?? 0
            richText: block?.richText ?? ""
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: quote
        MarkdownQuote {
            readonly property Item block: parent
            width: block?.width ?? 0
            richText: block?.richText ?? ""
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: list
        MarkdownList {
            readonly property Item block: parent
            width: block?.width ?? 0
            taskItems: block?.taskItems ?? []
            selectable: markdownView.selectable
            textColor: markdownView.textColor
            textSize: markdownView.textSize
        }
    }
    Component {
        id: rule
        MarkdownBreak {
            width: parent?.width ?? 0
        }
    }
    Component {
        id: pictures
        Flow {
            id: pictureRow
            readonly property Item block: parent
            width: block?.width ?? 0
            spacing: markdownView.textSize
            topPadding: markdownView.textSize * 1.6
            bottomPadding: markdownView.textSize * 1.6
            // By id, not by parent: while a row's pictures go, their parent is already gone.
            Repeater {
                model: pictureRow.block?.images ?? []
                delegate: MarkdownImageView {
                    required property var modelData
                    url: modelData.url
                    alt: modelData.alt
                    maxWidth: pictureRow.width
                    textSize: markdownView.textSize
                }
            }
        }
    }

    MarkdownBlockModel {
        id: blockModel
        linkColor: Theme.systemMint
        textSize: markdownView.textSize
    }

    // Over the rows: a drag from a text selects across the rows; presses elsewhere go through.
    MarkdownSelectionArea {
        id: selection
        objectName: "selection"
        anchors.fill: column
        z: 1
        enabled: markdownView.selectable
        rows: column
    }

    // Only the rows near sight are made; a row's code is highlighted once it is.
    MarkdownRowColumn {
        id: column
        width: markdownView.width
        model: blockModel
        textSize: markdownView.textSize
        delegate: Component {
            MarkdownRow {
                width: column.width
                view: markdownView
            }
        }
    }
}
