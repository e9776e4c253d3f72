import QtQuick
import QtQuick.Controls
import Quillora.Ui

// An editable capsule whose field width is the text's width at 19 points rounded up, plus
// 10; it changes only at creation and on edits in its own field. Typing is reported by
// edited(); the text stays bound to the caller's.
Item {
    id: root

    property string text
    signal edited(string text)
    property color bkgColor: Theme.gold
    readonly property real fontSize: 19
    readonly property real fieldHeight: 22
    property real minTextWidth: Kit.tagWidth(text, fontSize)
    property alias field: field

    implicitWidth: minTextWidth + 12
    implicitHeight: fieldHeight + 4

    Component.onCompleted: minTextWidth = Kit.tagWidth(text, fontSize) // seeded, then edits only

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.bkgColor
        border.width: 1
        border.color: "black"
    }
    TextField {
        id: field
        TextEditMenu { editor: field }
        x: 2
        y: 2
        width: root.minTextWidth
        height: root.fieldHeight
        padding: 0
        text: root.text
        placeholderText: qsTr("请输入内容")
        color: "black"
        placeholderTextColor: "#7F000000"
        selectionColor: "yellow"
        selectedTextColor: "black"
        font.family: Theme.fontFamily
        font.pixelSize: root.fontSize
        background: null
        onTextEdited: {
            root.minTextWidth = Kit.tagWidth(text, root.fontSize);
            root.edited(text);
        }
    }
}
