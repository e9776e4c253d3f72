import QtQuick
import Quillora.Ui

// A list. Bullets and numbers come with the rich text (filled circle, circle, then square by
// depth; "1."); a list holding task items draws its items itself, with a filled check circle
// for a done item and an empty circle for an open one.
Item {
    id: list

    property string richText
    property var taskItems: []
    property bool selectable: false
    property color textColor: MarkdownTheme.plainText
    property real textSize: MarkdownTheme.bodySize

    implicitHeight: taskItems.length > 0 ? tasks.implicitHeight : plain.implicitHeight

    MarkdownText {
        id: plain
        visible: list.taskItems.length === 0
        width: list.width
        text: visible ? list.richText : ""
        selectable: list.selectable
        color: list.textColor
        textSize: list.textSize
    }

    Column {
        id: tasks
        visible: list.taskItems.length > 0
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
                    text: item.modelData.richText
                    selectable: list.selectable
                    color: list.textColor
                    textSize: list.textSize
                }
            }
        }
    }
}
