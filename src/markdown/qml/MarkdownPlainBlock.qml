pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quillora.Ui
import Quillora.Markdown

// Lines shown as written (quotes nested past the reading depth, a paragraph past its length),
// in the look of a code block without a language, its lines cut as a code block cuts them.
// They are plain text and stay so: each chunk of lines is one Text item, made only while
// near sight, with no document, highlighting or HTML behind it, and selectable with the
// blocks around it.
Rectangle {
    id: block

    // Set from C++ straight into the lines: a long block passes through no script value.
    property alias code: plainLines.code
    property real textSize: MarkdownTheme.bodySize
    property bool shown: true
    property bool selectable: false
    readonly property alias lines: plainLines
    readonly property real padding: 16

    readonly property font codeFont: Qt.font({ family: "monospace", pixelSize: block.textSize * 0.85 })
    readonly property real lineStep: Math.ceil(metrics.height + 0.225 * codeFont.pixelSize)
    readonly property real codeWidth: Math.ceil(plainLines.columns * metrics.advanceWidth("0"))
    readonly property real codeHeight: plainLines.lineCount * lineStep
    readonly property bool wide: width > 0 && codeWidth + 2 * padding > width
    readonly property real footer: padding + codeHeight + (scrolling ? scrolling.ScrollBar.horizontal.height : 0)
    readonly property Flickable scrolling: scroller.count > 0 ? scroller.itemAt(0) as Flickable : null

    implicitHeight: footer + 27 + padding
    radius: 10
    color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.06)
    border.width: 0

    MarkdownPlainLines {
        id: plainLines
    }

    FontMetrics {
        id: metrics
        font: block.codeFont
    }

    MarkdownCodeFrame {
        anchors.fill: parent
        z: 1
        color: MarkdownTheme.text
    }

    // Lines wider than the block scroll sideways, by the bar or the wheel.
    Repeater {
        id: scroller
        model: block.wide ? 1 : 0
        delegate: Flickable {
            objectName: "plainScroller"
            width: block.width
            height: block.footer
            contentWidth: block.codeWidth + 2 * block.padding
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: false
            clip: true
            ScrollBar.horizontal: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }
        }
    }

    Column {
        id: chunks
        objectName: "plain"
        parent: block.scrolling ? block.scrolling.contentItem : block
        x: block.padding
        y: block.padding
        width: block.codeWidth
        height: block.codeHeight
        // What the chunks read, once for all of them.
        readonly property Rectangle plainBlock: block

        Repeater {
            model: plainLines.chunks
            delegate: Loader {
                required property int index
                required property int chunkRevision
                required property int chunkLines
                // Set by the viewport while the chunk is near what the window shows.
                property bool near: false
                width: chunks.width
                height: chunkLines * block.lineStep
                active: near
                source: "MarkdownPlainChunk.qml"
            }
        }
    }

    MarkdownViewport {
        rows: chunks
    }

    // Below the lines, as below code: a copy button on the right, made once the block is shown.
    Repeater {
        model: block.shown ? 1 : 0
        delegate: Text {
            objectName: "copy"
            x: block.width - block.padding - width
            y: block.footer
            height: 27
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
