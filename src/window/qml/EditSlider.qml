import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Window

// One parameter row: its title, its value, a continuous slider over its range and its
// description. The value is text; only the user's own move of the slider writes it back
// (edited), so showing the row never rewrites a stored value.
ColumnLayout {
    id: row

    // {key, title, desc, from, to, valueType ("Double", "Int", "Int64", "Bool"), disable}
    required property var param
    required property string value
    // A bot's request body keeps the dragged Double exactly (shortest round trip, an exponent
    // below 1e-4) and truncates whole numbers; a setting rounds them.
    property bool requestBody: false
    signal edited(string value)

    readonly property alias slider: slider

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "sliderTitle"
            Layout.fillWidth: true
            text: row.param.title
            elide: Text.ElideRight
            // A disabled parameter reads as one, not only its slider.
            color: slider.enabled ? Theme.systemLabel : Theme.disabledLabel
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Medium
        }
        Label {
            objectName: "sliderValue"
            text: SliderText.display(row.param.valueType, row.value)
            color: slider.enabled ? Theme.systemLabel : Theme.disabledLabel
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Medium
        }
    }

    Slider {
        id: slider
        objectName: "slider_" + row.param.key
        Layout.fillWidth: true
        from: row.param.from
        to: row.param.to
        enabled: !row.param.disable
        Accessible.name: row.param.title
        onMoved: row.edited(row.requestBody ? SliderText.bodyText(row.param.valueType, slider.value)
                                            : SliderText.fromSlider(row.param.valueType, slider.value))
        Binding on value {
            value: SliderText.parseDouble(row.value)
        }
    }

    Label {
        objectName: "sliderDescription"
        Layout.fillWidth: true
        text: row.param.desc
        wrapMode: Text.Wrap
        color: slider.enabled ? Theme.secondaryLabel : Theme.disabledLabel
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
