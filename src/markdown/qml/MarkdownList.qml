pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Markdown

// A list holding task items, drawn item by item: a filled check circle for a done item, an
// empty circle for an open one, a bullet for the others. Other lists are rich text in a row of
// text, where bullets and numbers come with the rich text.
Item {
    id: list

    property var taskItems: []
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    implicitHeight: tasks.implicitHeight

    Column {
        id: tasks
        width: list.width
        Repeater {
            model: list.taskItems
            delegate: Row {
                id: item
                required property var modelData
                required property int index
                objectName: "task-" + index
                readonly property bool task: modelData.task
                readonly property bool checked: modelData.checked
                topPadding: list.textSize * 0.25
                spacing: list.textSize * 0.4

                Item {
                    width: list.textSize * 1.5
                    height: list.textSize * 1.4
                    Rectangle {
                        objectName: item.checked ? "checkmark.circle.fill" : item.task ? "circle" : "bullet"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: item.task ? list.textSize : list.textSize * 0.35
                        height: width
                        radius: width / 2
                        color: item.checked || !item.task ? list.textColor : "transparent"
                        border.width: item.task && !item.checked ? 1.5 : 0
                        border.color: list.textColor
                        Text {
                            visible: item.checked
                            anchors.centerIn: parent
                            text: "✓"
                            color: MarkdownTheme.background
                            font.pixelSize: list.textSize * 0.7
                            font.bold: true
                        }
                    }
                }
                MarkdownText {
                    width: list.width - list.textSize * 1.9
                    richText: item.modelData.richText
                    selectable: list.selectable
                    color: list.textColor
                    textSize: list.textSize
                }
            }
        }
    }
}
