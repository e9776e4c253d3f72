import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A card in the colour of its value holding a Stepper (minimum 1) and "确定"; confirming
// hands control back (flipped false) and reports the value and the count.
Item {
    id: root

    // Any object with title, colorHex and symbolName.
    required property var action
    property bool flipped: true
    property alias stepper: stepper
    property alias confirmButton: confirm
    readonly property StepperStep step: StepperStep {}
    // The count as a JS number: a 64-bit count does not fit an int.
    signal endBlock(var action, double count)

    RoundedClip {
        anchors.fill: parent
        radius: 20
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.fromHex(root.action ? root.action.colorHex : "")
        }
    }
    Stepper {
        id: stepper
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -30
        step: root.step
        min: 1
    }
    Button {
        id: confirm
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: root.width * 0.8
        height: 50
        text: qsTr("确定")
        font.family: Theme.fontFamily
        font.pixelSize: 17
        background: Rectangle {
            radius: 25
            color: confirm.down ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(1, 1, 1, 0.9)
        }
        onClicked: {
            root.flipped = false;
            root.endBlock(root.action, root.step.count);
        }
    }
}
