import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// Tags and the self-sizing editors.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property alias tag: tag
    property alias editor: editor
    property alias widthEditor: widthEditor
    property alias textField: textField
    property alias autoTag: autoTag
    property int taps: 0
    property int longPresses: 0
    property string label: qsTr("翻译成英文")
    property string editorText: qsTr("第一行")
    property string widthText: "Quillora"
    property string fieldText: qsTr("名称")
    property string tagText: qsTr("标签")

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.systemLabel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Caption { text: qsTr("标签"); font.pixelSize: 20; font.bold: true }
        Row {
            spacing: 8
            TagText {
                id: tag
                text: root.label
                bkgcolor: Theme.brandOrange
                onTapAction: ++root.taps
                onLongPressAction: ++root.longPresses
            }
            TagText { text: qsTr("总结要点"); bkgcolor: Theme.violet }
            TagText { text: qsTr("润色"); bkgcolor: Theme.successGreen }
            TagText { text: "Siri"; bkgcolor: Theme.skyBlue; fontSize: 10 }
        }
        Row {
            spacing: 12
            TagTextField {
                id: textField
                text: root.fieldText
                bkgcolor: Theme.gold
                onEdited: text => root.fieldText = text
            }
            AutoWidthTagView {
                id: autoTag
                text: root.tagText
                bkgColor: Theme.gold
                onEdited: text => root.tagText = text
            }
        }

        Caption { text: qsTr("自动增高的编辑框") }
        TextEditorView {
            id: editor
            Layout.preferredWidth: 560
            Layout.preferredHeight: implicitHeight
            text: root.editorText
            onEdited: text => root.editorText = text
        }
        Caption { text: qsTr("按宽度增长的编辑框") }
        TextEditorView {
            id: widthEditor
            auto: TextEditorView.Width
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            availableWidth: 900
            text: root.widthText
            onEdited: text => root.widthText = text
        }
        Caption { text: qsTr("长文本") }
        TextEditorView {
            Layout.preferredWidth: 420
            Layout.preferredHeight: implicitHeight
            text: qsTr("这是一段很长的文字，用来看编辑框在宽度不够时如何换行，以及它的高度如何跟着换行后的文字一起增长。Quillora 会把每一行都排好。")
        }
        Item { Layout.fillHeight: true }
    }
}
