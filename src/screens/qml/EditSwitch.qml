import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Window

// A yes/no parameter row: its title, a switch and its description. The value is text read by
// the Bool rule; only the user's toggle writes "1" or "0" (edited). The switch is never
// disabled, whatever the descriptor says.
ColumnLayout {
    id: row

    // {key, title, desc, …} as EditParam gives it.
    required property var param
    required property string value
    signal edited(string value)

    readonly property alias control: toggle

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: row.param.title
            wrapMode: Text.Wrap
            color: Theme.systemLabel
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Medium
        }
        Switch {
            id: toggle
            objectName: "switch_" + row.param.key
            Accessible.name: row.param.title
            onToggled: row.edited(checked ? "1" : "0")
            Binding on checked {
                value: SliderText.readsTrue(row.value)
            }
        }
    }
    ParamDescription {
        text: row.param.desc
    }
}
