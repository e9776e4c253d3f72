import QtQuick
import Quillora.Ui

// A Tab stop over something tapped that is no control (a chip, a label): Space or Return
// runs activated(), as a tap does, and the ring shows while the stop holds the focus.
Item {
    id: root

    property string name
    signal activated()

    anchors.fill: parent
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: root.activated()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return;
        event.accepted = true;
        if (!event.isAutoRepeat)
            root.activated();
    }

    FocusMark {
        objectName: "keyTapMark"
        target: root
    }
}
