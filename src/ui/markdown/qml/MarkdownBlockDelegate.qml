import QtQuick
import Quillora.Ui

// One row of a ThemedMarkdownView: the item for its kind (one rich text for a row of text
// blocks), then its pictures. A row that changes kind while it streams (a paragraph becoming a
// code block) swaps its inner item only.
Column {
    id: row

    required property int index
    required property string type
    required property var blockTypes
    required property real marginAbove
    required property real marginBelow
    required property string richText
    required property string code
    required property string language
    required property var images
    required property var taskItems
    property Item view
    // The item drawing the block's kind.
    readonly property Item item: body.item

    readonly property real em: view.textSize

    objectName: "block-" + index
    topPadding: index === 0 ? 0 : marginAbove
    bottomPadding: marginBelow
    spacing: images.length > 0 && richText.length > 0 ? em * 1.6 : 0

    Loader {
        id: body
        // The loaded item reads its block through this.
        readonly property Item block: row
        active: row.type !== "text" || row.richText.length > 0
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
