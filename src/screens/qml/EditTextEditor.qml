import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// A text parameter row (the stop words): its title, an editor that grows with the text and
// its description. Every keystroke is handed on unchanged (edited); nothing is parsed.
ColumnLayout {
    id: row

    required property var param
    required property string value
    signal edited(string value)

    readonly property alias editor: editor

    spacing: 6

    Label {
        Layout.fillWidth: true
        text: row.param.title
        wrapMode: Text.Wrap
        color: Theme.systemLabel
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: Font.Medium
    }
    TextEditorView {
        id: editor
        objectName: "editor_" + row.param.key
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        text: row.value
        onEdited: text => row.edited(text)
    }
    ParamDescription {
        text: row.param.desc
    }
}
