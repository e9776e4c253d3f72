import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A one-line field as wide as its text plus 17 points, never narrower than 25. Typing is
// reported by edited(); the text stays bound to the caller's.
Item {
    id: root

    property string text
    signal edited(string text)
    property alias field: field
    readonly property real textEditorWidth: mirror.implicitWidth + 17

    implicitWidth: Math.max(textEditorWidth, 25)
    implicitHeight: field.implicitHeight

    TextMetrics {
        id: mirror
        property real implicitWidth: Math.ceil(advanceWidth)
        font: field.font
        text: field.text
    }
    TextField {
        id: field
        TextEditMenu { editor: field }
        width: root.implicitWidth
        leftPadding: 6
        rightPadding: 11
        topPadding: 3
        bottomPadding: 3
        text: root.text
        placeholderText: qsTr("请输入名称")
        font.family: Theme.fontFamily
        font.pixelSize: 15
        // Bound to the theme: an editor made before a light/dark switch keeps its old palette.
        color: Theme.systemLabel
        placeholderTextColor: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.35)
        background: null
        onTextEdited: root.edited(text)
    }
}
