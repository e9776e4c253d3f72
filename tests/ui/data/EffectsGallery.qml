import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// Effects, motion, the audio level and the snapshot export of a list.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property alias blur: blur
    property alias visualizer: visualizer
    property alias aircraft: aircraft
    property alias exportable: exportable
    property alias messages: messages
    property alias triangle: triangle
    property alias shake: shake
    property alias edge: edge
    property alias chip: chip
    property alias blurFade: blurFade
    property alias blurScale: blurScale

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.systemLabel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        Caption { text: qsTr("效果"); font.pixelSize: 20; font.bold: true }
        RowLayout {
            spacing: 24
            ConditionalBlur {
                id: blur
                Layout.preferredWidth: 140
                Layout.preferredHeight: 60
                Rectangle {
                    width: 140
                    height: 60
                    radius: 8
                    color: Theme.violet
                    Label { anchors.centerIn: parent; text: qsTr("模糊"); color: "white"; font.family: Theme.fontFamily }
                }
            }
            Item {
                Layout.preferredWidth: 200
                Layout.preferredHeight: 60
                Row {
                    spacing: 4
                    Repeater {
                        model: 8
                        Rectangle {
                            required property int index
                            width: 22; height: 60; radius: 4
                            color: Theme.paletteAt(index + 4)
                        }
                    }
                }
                EdgeFade {
                    anchors.fill: parent
                    color: Theme.appBkgColor
                    fadeWidth: 30
                }
            }
            RoundedOutlineShadow {
                Layout.preferredWidth: 120
                Layout.preferredHeight: 60
                outlineColor: Theme.gold
                radius: 12
                lineWidth: 2
                Rectangle { width: 120; height: 60; color: Theme.skyBlue }
            }
            TriangleShape {
                id: triangle
                Layout.preferredWidth: 60
                Layout.preferredHeight: 50
                color: Theme.alertRed
            }
            Rectangle {
                Layout.preferredWidth: 120
                Layout.preferredHeight: 60
                radius: 10
                color: Theme.paletteAt(8)
                EffectView {
                    anchors.fill: parent
                    anchors.margins: 10
                    radius: 6
                    Label { anchors.centerIn: parent; text: qsTr("半透明"); font.family: Theme.fontFamily; color: Theme.systemLabel }
                }
            }
            Item {
                Layout.preferredWidth: 60
                Layout.preferredHeight: 90
                Column {
                    id: stripes
                    Repeater {
                        model: 9
                        Rectangle {
                            required property int index
                            width: 60; height: 10
                            color: index % 2 ? Theme.gold : Theme.inkNavy
                        }
                    }
                }
                MagicEdge {
                    id: edge
                    source: stripes
                    blurRadius: 6
                    fullBlurLength: 20
                    progressiveBlurLength: 40
                }
            }
            Rectangle {
                Layout.preferredWidth: 120
                Layout.preferredHeight: 40
                color: "transparent"
                SelectionEffectBackground { anchors.fill: parent; selected: true }
                Label {
                    anchors.centerIn: parent
                    text: qsTr("已选中")
                    font.family: Theme.fontFamily
                    color: Theme.systemLabel
                    transform: Shake { id: shake }
                }
            }
        }
        Caption { text: qsTr("过渡与小标签") }
        RowLayout {
            spacing: 24
            BlurFade {
                id: blurFade
                Rectangle {
                    width: 140; height: 50; radius: 8
                    color: Theme.skyBlue
                    Label { anchors.centerIn: parent; text: qsTr("模糊淡入"); color: "white"; font.family: Theme.fontFamily }
                }
            }
            BlurScale {
                id: blurScale
                Rectangle {
                    width: 140; height: 50; radius: 8
                    color: Theme.successGreen
                    Label { anchors.centerIn: parent; text: qsTr("模糊缩放"); color: "white"; font.family: Theme.fontFamily }
                }
            }
            ChipBackground {
                id: chip
                color: Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, 0.8)
                radius: 6
                Label { text: qsTr("复制"); color: "white"; font.family: Theme.fontFamily; font.pixelSize: 12 }
            }
        }
        Caption { text: qsTr("底部栏背景与声音") }
        RowLayout {
            spacing: 24
            ShadowedAppBackground {
                Layout.preferredWidth: 360
                Layout.preferredHeight: 80
                shadowOpacity: 0.07
                SolidColorButton { text: qsTr("开始聊天"); bkgColor: Theme.brandOrange }
            }
            AudioVisualizer {
                id: visualizer
                Layout.preferredWidth: 140
                Layout.preferredHeight: 140
                loudnessMagnitude: 0.45
            }
            Item {
                id: track
                Layout.preferredWidth: 300
                Layout.preferredHeight: 140
                AircraftModel {
                    id: aircraft
                    from: Qt.point(10, 120)
                    to: Qt.point(290, 120)
                    control1: Qt.point(60, 0)
                    control2: Qt.point(240, 0)
                    alongTrackDistance: totalArcLength * 0.4
                }
                Repeater {
                    model: 24
                    Rectangle {
                        required property int index
                        readonly property real t: index / 23
                        width: 3; height: 3; radius: 1.5
                        color: Theme.gray180
                        x: Math.pow(1 - t, 3) * 10 + 3 * Math.pow(1 - t, 2) * t * 60 + 3 * (1 - t) * t * t * 240 + t * t * t * 290 - 1.5
                        y: Math.pow(1 - t, 3) * 120 + 3 * (1 - t) * (1 - t) * t * 0 + 3 * (1 - t) * t * t * 0 + t * t * t * 120 - 1.5
                    }
                }
                TriangleShape {
                    width: 18
                    height: 14
                    color: Theme.brandOrange
                    x: aircraft.position.x - width / 2
                    y: aircraft.position.y - height / 2
                    rotation: aircraft.angle + 90
                }
            }
        }
        Caption { text: qsTr("导出为图片的列表") }
        Rectangle {
            Layout.preferredWidth: 500
            Layout.preferredHeight: 300
            color: Theme.chatListBkgColor
            clip: true
            ExportableList {
                id: exportable
                width: parent.width
                model: messages.model
                spacing: 8
                delegate: messageRow
            }
            ListView {
                id: messages
                anchors.fill: parent
                anchors.margins: 0
                spacing: 8
                model: [qsTr("你好，请帮我写一首关于秋天的短诗。"), qsTr("秋风起，落叶黄，\n一行雁字过山冈。"), qsTr("谢谢！")]
                delegate: messageRow
            }
        }
        Component {
            id: messageRow
            Item {
                required property string modelData
                required property int index
                width: ListView.view ? ListView.view.width : 500
                height: bubble.height + 16
                Rectangle {
                    id: bubble
                    x: parent.index % 2 ? 12 : parent.width - width - 12
                    y: 8
                    width: Math.min(360, text.implicitWidth + 24)
                    height: text.implicitHeight + 16
                    radius: 10
                    color: parent.index % 2 ? Theme.gray234 : Theme.brandOrange
                    Text {
                        id: text
                        x: 12
                        y: 8
                        width: Math.min(implicitWidth, 336)
                        text: bubble.parent.modelData
                        wrapMode: Text.Wrap
                        color: bubble.parent.index % 2 ? "black" : "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
