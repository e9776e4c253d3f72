pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quillora.Ui

// One step of the agent: its rows, green with white text for the final answer, red for a run
// that ended without one. Absent texts (undefined) show "空"; an empty text shows empty.
Item {
    id: card

    required property var thought
    required property var action
    required property var actionInput
    required property var observation
    required property var finalAnswer
    required property var error
    required property int index

    // The platform's default spacing around a view.
    readonly property int inset: 12
    readonly property bool isFinal: finalAnswer !== undefined
    readonly property bool isError: error !== undefined
    readonly property color textColor: isFinal || isError ? "white" : Theme.dark ? Theme.systemLabel : "black"

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 600
    implicitHeight: body.implicitHeight + 2 * card.inset

    // Behind the card, so the card itself is drawn even where effects are not.
    DropShadow {
        anchors.fill: body
        source: body
        color: Qt.rgba(0, 0, 0, 0.07)
        radius: 15
        samples: 31
        horizontalOffset: 0
        verticalOffset: -10
        transparentBorder: true
    }

    Rectangle {
        id: body
        objectName: "stepCard"
        anchors.fill: parent
        anchors.margins: card.inset
        implicitHeight: rows.implicitHeight + 2 * card.inset
        radius: 10
        color: card.isError ? Theme.alertRed : card.isFinal ? Theme.successGreen : Theme.chatListBkgColor

        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: card.inset
            spacing: card.inset

            Text {
                objectName: "errorText"
                visible: card.isError
                Layout.fillWidth: true
                text: card.isError ? card.error : ""
                color: card.textColor
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }

            Repeater {
                model: card.isError ? [] : card.rowsShown()
                delegate: ColumnLayout {
                    id: row
                    required property var modelData
                    objectName: "row"
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "rowLabel"
                        text: row.modelData.label
                        color: card.textColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 18
                        font.weight: Font.Medium
                    }
                    Text {
                        objectName: "rowValue"
                        Layout.fillWidth: true
                        text: row.modelData.value
                        color: card.textColor
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }

            Text {
                objectName: "continueText"
                visible: !card.isFinal && !card.isError
                text: qsTr("继续思考...")
                color: card.textColor
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }

    function shown(value) {
        return value === undefined ? "空" : value
    }

    function rowsShown() {
        const list = [
            { label: "🧠 思考", value: shown(thought) },
            { label: "🏃🏻♀️ 动作", value: shown(action) },
            { label: "⌨️ 动作输入", value: shown(actionInput) },
            { label: "🍎 动作结果", value: shown(observation) }
        ]
        const last = isFinal ? [{ label: "✅最终结果", value: finalAnswer }] : []
        return [...list, ...last]
    }
}
