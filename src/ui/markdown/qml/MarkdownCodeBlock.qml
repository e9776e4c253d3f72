import QtQuick
import QtQuick.Controls.Basic
import Quillora.Ui

// A fenced code block: the code coloured per language, in a rounded frame that scrolls
// sideways instead of wrapping, with its language and a copy button below the code. A change
// of appearance re-colours the kept tokens; the item stays. The block is its own ground and
// frame: a faint fill, a thin rounded outline in the text colour.
Rectangle {
    id: block

    property string code
    property string language
    property real textSize: MarkdownTheme.bodySize
    // Plain until shown, then highlighted.
    property bool shown: true
    readonly property alias highlighter: highlighted
    readonly property real padding: 16

    // Wider than the block: the code scrolls sideways instead of wrapping.
    readonly property bool wide: width > 0 && codeText.implicitWidth + 2 * padding > width

    // The top of the footer, 27 high.
    readonly property real footer: codeText.height + padding

    implicitHeight: footer + 27 + padding

    HighlightedCode {
        id: highlighted
        code: block.code
        language: block.language
        dark: MarkdownTheme.dark
        shown: block.shown
    }

    radius: 10
    color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.06)
    border.width: 2
    border.color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.12)

    // Made only for wide code: most blocks never scroll, and a Flickable in every block costs
    // more than its code. The code moves into it when it is made.
    Loader {
        id: scroller
        active: block.wide
        width: block.width
        height: codeText.height + block.padding
        sourceComponent: Flickable {
            objectName: "codeScroller"
            contentWidth: codeText.width + 2 * block.padding
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }
        }
    }

    Text {
        id: codeText
        objectName: "code"
        parent: scroller.item ? scroller.item.contentItem : block
        x: block.padding
        y: block.padding
        textFormat: highlighted.shown ? Text.StyledText : Text.PlainText
        text: highlighted.text
        color: MarkdownTheme.codeText
        font.family: "monospace"
        font.pixelSize: block.textSize * 0.85
        lineHeight: 1.225
    }

    // Below the code: its language on the left, a copy button on the right. A plain text
    // button with one mouse area: a Controls button in every code block costs more than the code.
    // Made once the block is shown: it takes no part in the block's size.
    Loader {
        active: block.shown
        y: block.footer
        width: block.width
        height: 27
        sourceComponent: Item {
            Text {
                objectName: "language"
                x: block.padding
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: block.language
                color: MarkdownTheme.tertiaryText
                font.family: "monospace"
                font.pixelSize: block.textSize * 0.8
            }
            Text {
                objectName: "copy"
                x: parent.width - block.padding - width
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: qsTr("复制")
                color: copyArea.containsMouse ? MarkdownTheme.text : MarkdownTheme.tertiaryText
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
