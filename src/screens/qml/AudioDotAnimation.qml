pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui

// The live-voice mark: a prompt, five bars swinging out of step like a level meter, a hint.
// The bars stand on one bottom line and grow upwards; they swing only while on screen.
Item {
    id: root

    readonly property real barSpace: 0.25 * height
    readonly property alias bars: bars
    readonly property bool swinging: root.visible && root.Window.window !== null

    implicitWidth: 40
    implicitHeight: 50

    Column {
        anchors.fill: parent
        spacing: 2
        Text {
            objectName: "speakPrompt"
            width: root.width
            height: Math.max(1, (root.height - root.barSpace - 4) / 2)
            text: qsTr("请说话...")
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: 12
            fontSizeMode: Text.Fit
            minimumPixelSize: 4
            color: Theme.systemLabel
        }
        Row {
            id: bars
            spacing: 2
            height: root.barSpace
            Repeater {
                // low factor and speed of each bar, left to right
                model: [[0.4, 1.5], [0.3, 1.2], [0.5, 1.0], [0.3, 1.7], [0.5, 1.0]]
                delegate: Item {
                    id: slot
                    required property var modelData
                    property real factor: 1
                    readonly property alias swing: swing
                    width: 4
                    height: root.barSpace
                    Rectangle {
                        objectName: "bar"
                        anchors.bottom: parent.bottom
                        width: 4
                        height: slot.factor * root.barSpace
                        radius: 3
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.lighter("#5856D6", 1.2) }
                            GradientStop { position: 1; color: "#5856D6" }
                        }
                    }
                    SequentialAnimation on factor {
                        id: swing
                        running: root.swinging
                        loops: Animation.Infinite
                        NumberAnimation { to: slot.modelData[0]; duration: 500 / slot.modelData[1] }
                        NumberAnimation { to: 1; duration: 500 / slot.modelData[1] }
                    }
                }
            }
        }
        Text {
            objectName: "sendHint"
            width: root.width
            height: Math.max(1, (root.height - root.barSpace - 4) / 2)
            text: qsTr("点击发送")
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: 12
            fontSizeMode: Text.Fit
            minimumPixelSize: 4
            color: Theme.systemLabel
        }
    }
}
