import QtQuick
import Quillora.Ui

// A table: rows alternate (the header row and odd rows on the background, even rows from 2 on
// the secondary background), 2-pt lines between every row and column and a rounded 2-pt
// outline. The cells are one rich text, so a table costs one text item however many cells it
// has, and columns take their natural width and share out the space when they do not fit; the
// fills and lines are drawn here from where the rich text put the cells.
Item {
    id: table

    property string richText
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    readonly property real line: 2
    readonly property real radius: 10
    readonly property alias cells: cells
    readonly property var rowEdges: geometry.rowEdges
    readonly property var columnEdges: geometry.columnEdges
    readonly property rect frame: geometry.frame

    implicitHeight: frame.y + frame.height

    MarkdownTableLayout {
        id: geometry
        document: cells.textDocument
    }

    Rectangle {
        x: table.frame.x
        y: table.frame.y
        width: table.frame.width
        height: table.frame.height
        radius: table.radius
        color: MarkdownTheme.background
    }

    // Row fills; the last row's fill follows the rounded corners.
    Repeater {
        model: Math.max(0, table.rowEdges.length - 1)
        delegate: Rectangle {
            id: rowFill
            required property int index
            readonly property bool last: index === table.rowEdges.length - 2
            objectName: "row-" + index
            // Reading dark ties the fill to the appearance; the call alone would not.
            property color fill: {
                MarkdownTheme.dark
                return MarkdownTheme.rowBackground(index)
            }
            x: table.frame.x + table.line
            y: table.rowEdges[index]
            width: Math.max(0, table.frame.width - 2 * table.line)
            height: table.rowEdges[index + 1] - y - (last ? 0 : table.line)
            radius: last ? table.radius - table.line : 0
            color: fill
            Rectangle {
                visible: rowFill.last
                width: parent.width
                height: parent.height / 2
                color: parent.color
            }
        }
    }
    // The lines between rows and between columns.
    Repeater {
        model: Math.max(0, table.rowEdges.length - 2)
        delegate: Rectangle {
            required property int index
            x: table.frame.x + table.line
            y: table.rowEdges[index + 1] - table.line
            width: Math.max(0, table.frame.width - 2 * table.line)
            height: table.line
            color: MarkdownTheme.border
        }
    }
    Repeater {
        model: Math.max(0, table.columnEdges.length - 2)
        delegate: Rectangle {
            required property int index
            x: table.columnEdges[index + 1] - table.line
            y: table.frame.y + table.line
            width: table.line
            height: Math.max(0, table.frame.height - 2 * table.line)
            color: MarkdownTheme.border
        }
    }

    MarkdownText {
        id: cells
        objectName: "cells"
        width: table.width
        richText: table.richText
        selectable: table.selectable
        color: table.textColor
        textSize: table.textSize
    }

    Rectangle {
        x: table.frame.x
        y: table.frame.y
        width: table.frame.width
        height: table.frame.height
        radius: table.radius
        color: "transparent"
        border.width: table.line
        border.color: MarkdownTheme.border
    }
}
