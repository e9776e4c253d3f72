import QtQuick
import QtQuick.Controls
import Quillora.Ui

// Plus, the number in large digits, minus. The new number slides in from below when it grows
// and from above when it shrinks; minus is off at the minimum.
Row {
    id: root

    required property StepperStep step
    // A JS number, not a 32-bit int: the counts are 64-bit on the C++ side.
    property double min: 1
    property alias plusButton: plus
    property alias minusButton: minus

    spacing: 8

    component StepButton: AbstractButton {
        id: button
        property url iconSource
        width: 26
        height: 26
        anchors.verticalCenter: parent.verticalCenter
        opacity: enabled ? (down ? 0.6 : 1) : 0.4
        ToolTip.visible: hovered
        ToolTip.text: Accessible.name
        hoverEnabled: true
        background: null
        contentItem: Image {
            source: button.iconSource
            sourceSize.width: 26
            sourceSize.height: 26
        }
    }

    StepButton {
        id: plus
        iconSource: "qrc:/quillora/icons/plus-circle.svg"
        Accessible.name: qsTr("加一")
        onClicked: root.step.increment(root.min)
    }
    Item {
        id: numberBox
        width: 180
        height: shown.implicitHeight
        clip: true
        Text {
            id: shown
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.step.countText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 70
            font.bold: true
        }
        Text {
            id: leaving
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            opacity: 0
            font: shown.font
        }
        ParallelAnimation {
            id: slide
            property real from: 0
            NumberAnimation { target: shown; property: "y"; from: slide.from; to: 0; duration: 500; easing.type: Easing.OutCubic }
            NumberAnimation { target: shown; property: "opacity"; from: 0; to: 1; duration: 500 }
            NumberAnimation { target: leaving; property: "y"; from: 0; to: -slide.from; duration: 500; easing.type: Easing.OutCubic }
            NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: 500 }
        }
        property string lastText: root.step.countText
        Connections {
            target: root.step
            function onChanged() {
                leaving.text = numberBox.lastText;
                numberBox.lastText = root.step.countText;
                slide.from = root.step.direction === StepperStep.Bottom ? numberBox.height : -numberBox.height;
                slide.restart();
            }
        }
    }
    StepButton {
        id: minus
        iconSource: "qrc:/quillora/icons/minus-circle.svg"
        Accessible.name: qsTr("减一")
        // revision ties the binding to every change of the count.
        enabled: root.step.revision >= 0 && root.step.canDecrement(root.min)
        onClicked: root.step.decrement(root.min)
    }
}
