import QtQuick
import Quillora.Markdown

// A table: rows alternate (the header row and odd rows on the background, even rows from 2 on
// the secondary background), 2-pt lines between every row and column and a rounded 2-pt
// outline. The cells are one rich text, so a table costs one text item however many cells it
// has, and columns take their natural width and share out the space when they do not fit; the
// fills and lines are drawn by one item from where the rich text put the cells.
Item {
    id: table

    property string richText
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    readonly property real line: lines.line
    readonly property real radius: lines.radius
    readonly property alias cells: cells
    readonly property alias lines: lines
    readonly property var rowEdges: lines.rowEdges
    readonly property var columnEdges: lines.columnEdges
    readonly property rect frame: lines.frame

    implicitHeight: frame.y + frame.height

    // The ground: the background colour of the header and the odd rows.
    Rectangle {
        x: table.frame.x
        y: table.frame.y
        width: table.frame.width
        height: table.frame.height
        radius: table.radius
        color: MarkdownTheme.background
    }

    MarkdownTableFrame {
        id: lines
        width: table.width
        height: table.implicitHeight
        document: cells.textDocument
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
