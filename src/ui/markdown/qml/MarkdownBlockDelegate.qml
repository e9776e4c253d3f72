import QtQuick
import Quillora.Ui

// One block of a ThemedMarkdownView: the item for its kind, then its pictures. A block that
// changes kind while it streams (a paragraph becoming a heading) swaps its inner item only.
Column {
    id: row

    required property int index
    required property string type
    required property int level
    required property string richText
    required property string code
    required property string language
    required property var images
    required property var tableRows
    required property var tableAlignments
    required property var taskItems
    property Item view
    // The item drawing the block's kind.
    readonly property Item item: body.item

    readonly property real em: view.textSize
    readonly property real marginAbove: {
        switch (type) {
        case "heading": return level === 1 ? em * 2.5 : 24
        case "break": return 24
        default: return 0
        }
    }
    readonly property real marginBelow: {
        switch (type) {
        case "heading": return level === 1 ? em * 2.5 : 16
        case "break": return 24
        case "other": return 0
        default: return 16
        }
    }

    objectName: "block-" + index
    topPadding: index === 0 ? 0 : marginAbove
    bottomPadding: marginBelow
    spacing: images.length > 0 && richText.length > 0 ? em * 1.6 : 0

    Loader {
        id: body
        width: row.width
        // The loaded item reads its block through this.
        readonly property Item block: row
        active: row.type !== "paragraph" || row.richText.length > 0
        sourceComponent: row.view.componentFor(row.type)
    }

    Loader {
        width: row.width
        active: row.images.length > 0
        sourceComponent: Flow {
            spacing: row.em
            topPadding: row.em * 1.6
            bottomPadding: row.em * 1.6
            Repeater {
                model: row.images
                delegate: MarkdownImageView {
                    required property var modelData
                    url: modelData.url
                    alt: modelData.alt
                    maxWidth: row.width
                    textSize: row.em
                }
            }
        }
    }
}
