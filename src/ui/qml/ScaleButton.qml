import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A button whose label (the caller's content) shrinks to 0.8 while pressed, easing over 0.2 s.
AbstractButton {
    id: root
    default property alias label: holder.data

    padding: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    background: FocusMark { target: root }
    contentItem: Item {
        Item {
            id: holder
            anchors.fill: parent
            scale: root.down ? 0.8 : 1
            Behavior on scale {
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
        }
    }
}
