import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A capsule-shaped one-line field on the brand colour, used for phrase titles. Only the user's
// typing is reported (edited): the host keeps the text in its own list.
TextField {
    id: field
    TextEditMenu { editor: field }

    signal edited(string text)

    placeholderText: qsTr("请输入内容")
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    color: "white"
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.7)
    selectByMouse: true
    font.family: Theme.fontFamily
    font.pixelSize: 14
    font.bold: true
    background: Rectangle {
        implicitWidth: 160
        radius: 10
        color: Theme.brandOrange
    }
    onTextEdited: field.edited(text)
    // Return only ends the edit.
    onAccepted: focus = false
}
