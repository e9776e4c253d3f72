pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quillora.Ui
import Quillora.Markdown

// A fenced code block: the code coloured per language, in a rounded frame that scrolls
// sideways instead of wrapping, with its language and a copy button below the code. A change
// of appearance re-colours the kept tokens; the item stays. The block is its own ground and
// frame: a faint fill, and over it a faint inner-shadow frame. The code is drawn in chunks
// of a few dozen lines, each made only while near what the window shows, so a long block
// lays out and holds only what can be seen.
Rectangle {
    id: block

    // Set from C++ straight into the highlighter: a long block passes through no script value.
    property alias code: highlighted.code
    property string language
    property real textSize: MarkdownTheme.bodySize
    // Plain until shown, then highlighted.
    property bool shown: true
    property bool selectable: false
    readonly property alias highlighter: highlighted
    readonly property real padding: 16

    readonly property font codeFont: Qt.font({ family: "monospace", pixelSize: block.textSize * 0.85 })
    // Each line takes its height plus 0.225 em, fixed, so the chunks' heights are known
    // before they are made.
    readonly property real lineStep: Math.ceil(metrics.height + 0.225 * codeFont.pixelSize)
    readonly property real codeWidth: Math.ceil(highlighted.columns * metrics.advanceWidth("0"))
    readonly property real codeHeight: highlighted.lineCount * lineStep
    // Wider than the block: the code scrolls sideways instead of wrapping.
    readonly property bool wide: width > 0 && codeWidth + 2 * padding > width

    // The top of the footer, 27 high. A scroll bar takes its own space under the code.
    readonly property real footer: padding + codeHeight + (scrolling ? scrolling.ScrollBar.horizontal.height : 0)
    readonly property Flickable scrolling: scroller.count > 0 ? scroller.itemAt(0) as Flickable : null

    implicitHeight: footer + 27 + padding

    HighlightedCode {
        id: highlighted
        language: block.language
        dark: MarkdownTheme.dark
        shown: block.shown
    }

    FontMetrics {
        id: metrics
        font: block.codeFont
    }

    radius: 10
    color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.06)
    border.width: 0

    // The frame: a faint rounded outline in the text colour, shadowed inwards.
    MarkdownCodeFrame {
        objectName: "codeFrame"
        anchors.fill: parent
        z: 1
        color: MarkdownTheme.text
    }

    // Made only for wide code: most blocks never scroll, and a Flickable in every block costs
    // more than its code. The code moves into it when it is made. Moved by its bar or the
    // wheel, never by a drag: a drag selects. Repeaters of one item make the parts made on
    // demand, as they make them in the file's own context (which its ids need).
    Repeater {
        id: scroller
        model: block.wide ? 1 : 0
        delegate: Flickable {
            objectName: "codeScroller"
            width: block.width
            height: block.footer
            contentWidth: block.codeWidth + 2 * block.padding
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: false
            clip: true
            ScrollBar.horizontal: ScrollBar {
                objectName: "codeScrollBar"
                policy: ScrollBar.AlwaysOn
            }
        }
    }

    Column {
        id: chunks
        objectName: "code"
        parent: block.scrolling ? block.scrolling.contentItem : block
        x: block.padding
        y: block.padding
        width: block.codeWidth
        height: block.codeHeight
        // What the chunks' texts read, once for all of them.
        readonly property Rectangle codeBlock: block
        readonly property HighlightedCode highlighter: highlighted

        Repeater {
            model: highlighted.chunks
            // A loader, not a repeater: a long block has hundreds of chunks, and a repeater's
            // delegate model costs more than the chunk's text. The loader is the chunk itself,
            // no item around it: each item a chunk holds is held hundreds of times. The text is
            // a file of its own, as a component of this file would be bound to this context.
            delegate: Loader {
                required property int index
                // Its text item reads the text through the block's highlighter, again at each
                // revision.
                required property int chunkRevision
                required property int chunkLines
                // Set by the viewport while the chunk is near what the window shows.
                property bool near: false
                width: chunks.width
                height: chunkLines * block.lineStep
                active: near
                source: "MarkdownCodeChunk.qml"
            }
        }
    }

    MarkdownViewport {
        rows: chunks
    }

    // Below the code: its language on the left, a copy button on the right. A plain text
    // button with one mouse area: a Controls button in every code block costs more than the code.
    // Made once the block is shown: it takes no part in the block's size.
    Repeater {
        model: block.shown ? 1 : 0
        delegate: Item {
            y: block.footer
            width: block.width
            height: 27
            Text {
                objectName: "language"
                x: block.padding
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: block.language
                color: MarkdownTheme.plainText
                font.family: "monospace"
                font.pixelSize: block.textSize * 0.8
            }
            Text {
                objectName: "copy"
                x: parent.width - block.padding - width
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: qsTr("复制")
                color: copyArea.containsMouse ? MarkdownTheme.text : MarkdownTheme.plainText
                font.family: Theme.fontFamily
                font.pixelSize: block.textSize * 0.8
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: PasteBoard.copy(block.code)

                MouseArea {
                    id: copyArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: PasteBoard.copy(block.code)
                }
            }
        }
    }
}
