import QtQuick
import QtQuick.Controls.Basic
import Quillora.Ui

// A fenced code block: the code coloured per language, in a rounded frame that scrolls
// sideways instead of wrapping, with its language and a copy button below the code. A change
// of appearance re-colours the kept tokens; the item stays.
Item {
    id: block

    property string code
    property string language
    property real textSize: MarkdownTheme.bodySize
    readonly property alias highlighter: highlighted
    readonly property real padding: 16

    implicitHeight: scroller.height + footer.height + padding

    HighlightedCode {
        id: highlighted
        code: block.code
        language: block.language
        dark: MarkdownTheme.dark
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.06)
    }

    Flickable {
        id: scroller
        width: block.width
        height: codeText.height + block.padding
        contentWidth: codeText.width + 2 * block.padding
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Not before the block has its width, or every block would make a scroll bar first.
        interactive: width > 0 && contentWidth > width
        clip: interactive

        Text {
            id: codeText
            objectName: "code"
            x: block.padding
            y: block.padding
            textFormat: Text.RichText
            text: highlighted.html
            color: MarkdownTheme.codeText
            font.family: "monospace"
            font.pixelSize: block.textSize * 0.85
            lineHeight: 1.225
        }

    }
    // Made only for code wider than the block: most blocks never need one.
    Loader {
        active: scroller.interactive
        anchors.bottom: scroller.bottom
        width: scroller.width
        sourceComponent: ScrollBar {
            orientation: Qt.Horizontal
            policy: ScrollBar.AlwaysOn
            size: scroller.visibleArea.widthRatio
            position: scroller.visibleArea.xPosition
            onPositionChanged: if (pressed) scroller.contentX = position * scroller.contentWidth
        }
    }

    Item {
        id: footer
        anchors.top: scroller.bottom
        width: block.width
        height: 27

        Text {
            objectName: "language"
            anchors.left: parent.left
            anchors.leftMargin: block.padding
            anchors.verticalCenter: parent.verticalCenter
            text: block.language
            color: MarkdownTheme.tertiaryText
            font.family: "monospace"
            font.pixelSize: block.textSize * 0.8
        }
        // A plain text button: a Controls button in every code block costs more than the code.
        Text {
            id: copy
            objectName: "copy"
            anchors.right: parent.right
            anchors.rightMargin: block.padding
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("复制")
            color: copyHover.hovered ? MarkdownTheme.text : MarkdownTheme.tertiaryText
            font.family: Theme.fontFamily
            font.pixelSize: block.textSize * 0.8
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: PasteBoard.copy(block.code)

            HoverHandler {
                id: copyHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: PasteBoard.copy(block.code)
            }
        }
    }

    // The frame: a thin rounded outline in the text colour, faint.
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(MarkdownTheme.text.r, MarkdownTheme.text.g, MarkdownTheme.text.b, 0.12)
    }
}
