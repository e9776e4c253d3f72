import QtQuick
import Quillora.Ui

// A table: rows alternate (the header row and odd rows on the background, even rows from 2 on
// the secondary background), 2-pt borders around and between every row and column, rounded
// corners. Columns take their natural width and share out the space when they do not fit.
Item {
    id: table

    property var rows: []
    property var alignments: []
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    readonly property int columnCount: alignments.length
    readonly property real line: 2
    readonly property real radius: 10
    property var columnWidths: []
    readonly property real tableWidth: {
        let w = line
        for (let c = 0; c < columnWidths.length; ++c)
            w += columnWidths[c] + line
        return Math.min(w, width)
    }

    implicitHeight: body.height
    onWidthChanged: relayout()
    onRowsChanged: relayout()

    function relayout() { Qt.callLater(measure) }

    // Widest cell per column; columns that do not fit share the width by their natural size.
    function measure() {
        const natural = []
        for (let c = 0; c < columnCount; ++c)
            natural.push(0)
        for (let r = 0; r < rowRepeater.count; ++r) {
            const rowItem = rowRepeater.itemAt(r)
            if (!rowItem)
                continue
            for (let c = 0; c < columnCount; ++c) {
                const cell = rowItem.cellAt(c)
                if (cell)
                    natural[c] = Math.max(natural[c], Math.ceil(cell.implicitWidth))
            }
        }
        const room = width - line * (columnCount + 1)
        const total = natural.reduce((a, b) => a + b, 0)
        if (total > room && total > 0) {
            const minimum = Math.min(textSize * 4, room / Math.max(1, columnCount))
            for (let c = 0; c < columnCount; ++c)
                natural[c] = Math.max(minimum, Math.floor(natural[c] * room / total))
        }
        columnWidths = natural
    }

    Rectangle {
        width: table.tableWidth
        height: body.height
        radius: table.radius
        color: MarkdownTheme.background
    }

    Column {
        id: body
        y: table.line
        width: table.tableWidth
        spacing: table.line
        bottomPadding: table.line

        Repeater {
            id: rowRepeater
            model: table.rows
            delegate: Item {
                id: rowItem
                required property var modelData
                required property int index
                readonly property bool last: index === table.rows.length - 1
                objectName: "row-" + index
                // Reading dark ties the fill to the appearance; the call alone would not.
                property color fill: {
                    MarkdownTheme.dark
                    return MarkdownTheme.rowBackground(index)
                }
                width: body.width
                height: cells.height

                function cellAt(c) { return cellRepeater.itemAt(c) }

                // The last row's fill follows the rounded corners.
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: table.line
                    anchors.rightMargin: table.line
                    radius: rowItem.last ? table.radius - table.line : 0
                    color: rowItem.fill
                    Rectangle {
                        visible: rowItem.last
                        width: parent.width
                        height: parent.height / 2
                        color: parent.color
                    }
                }
                Row {
                    id: cells
                    x: table.line
                    spacing: table.line
                    Repeater {
                        id: cellRepeater
                        model: rowItem.modelData
                        delegate: MarkdownText {
                            required property string modelData
                            required property int index
                            width: table.columnWidths[index] !== undefined ? table.columnWidths[index]
                                                                           : implicitWidth
                            richText: modelData
                            selectable: table.selectable
                            color: table.textColor
                            textSize: table.textSize
                            font.weight: rowItem.index === 0 ? Font.DemiBold : Font.Normal
                            horizontalAlignment: table.alignments[index] === Qt.AlignHCenter
                                                 ? TextEdit.AlignHCenter
                                                 : table.alignments[index] === Qt.AlignRight
                                                   ? TextEdit.AlignRight : TextEdit.AlignLeft
                            topPadding: 6
                            bottomPadding: 6
                            leftPadding: 13
                            rightPadding: 13
                            onImplicitWidthChanged: table.relayout()
                        }
                    }
                }
                // The rule between this row and the one above.
                Rectangle {
                    visible: rowItem.index > 0
                    y: -table.line
                    width: parent.width
                    height: table.line
                    color: MarkdownTheme.border
                }
            }
        }
    }

    // Rules between columns, then the rounded outline over everything.
    Repeater {
        model: Math.max(0, table.columnCount - 1)
        delegate: Rectangle {
            required property int index
            x: {
                let at = table.line
                for (let c = 0; c <= index; ++c)
                    at += (table.columnWidths[c] || 0) + (c < index ? table.line : 0)
                return at
            }
            y: table.line
            width: table.line
            height: Math.max(0, body.height - 2 * table.line)
            color: MarkdownTheme.border
        }
    }
    Rectangle {
        width: table.tableWidth
        height: body.height
        radius: table.radius
        color: "transparent"
        border.width: table.line
        border.color: MarkdownTheme.border
    }
}
