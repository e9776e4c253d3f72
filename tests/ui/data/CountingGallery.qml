import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// The stepper, the count card and the card flip.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property alias stepper: stepper
    property alias card: card
    property alias flip: flip
    readonly property StepperStep step: StepperStep {}
    property var confirmed: []
    property bool flipped: false

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.systemLabel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Caption { text: qsTr("计数"); font.pixelSize: 20; font.bold: true }
        RowLayout {
            spacing: 30
            Rectangle {
                implicitWidth: stepper.implicitWidth + 40
                implicitHeight: stepper.implicitHeight + 30
                radius: 20
                color: Theme.deepNavy
                Stepper {
                    id: stepper
                    anchors.centerIn: parent
                    step: root.step
                    min: 1
                }
            }
            ChangeActionCountView {
                id: card
                width: 320
                height: 300
                action: ({ title: qsTr("点赞"), colorHex: "#5C37AA", symbolName: "hand.thumbsup" })
                onEndBlock: (action, count) => root.confirmed = [action.title, count]
            }
        }
        Caption { text: qsTr("翻转卡片") }
        ThreeDimensionalRotationEffect {
            id: flip
            Layout.preferredWidth: 320
            Layout.preferredHeight: 300
            flipped: root.flipped
            flipDuration: 400
            fromFrame: Qt.size(200, 150)
            toFrame: Qt.size(300, 280)
            frontCornerRadius: 20
            frontView: Rectangle {
                color: Theme.brandOrange
                Label {
                    anchors.centerIn: parent
                    text: qsTr("正面：点一下翻转")
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                }
            }
            backView: Rectangle {
                color: Theme.slate
                Label {
                    anchors.centerIn: parent
                    text: qsTr("背面")
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                }
            }
            TapHandler { onTapped: root.flipped = !root.flipped }
        }
        Item { Layout.fillHeight: true }
    }
}
