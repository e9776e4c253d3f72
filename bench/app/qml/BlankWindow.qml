import QtQuick
import QtQuick.Controls

// What any Qt Quick Controls program shows at the least: its window, in the Basic style, with
// one line in the interface font, so fonts and style are paid for as in the program.
ApplicationWindow {
    width: 1000
    height: 940
    visible: true

    Label {
        anchors.centerIn: parent
        text: "洛禾"
        font.family: "Noto Sans CJK SC"
    }
}
