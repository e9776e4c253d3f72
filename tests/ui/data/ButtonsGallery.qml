import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// Buttons, rounded backgrounds, colours and gradients.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property alias circle: circle
    property alias solid: solid
    property alias disabledSolid: disabledSolid
    property alias containerSolid: containerSolid
    property alias insideBackground: insideBackground
    property alias outsideBackground: outsideBackground
    property alias scaleButton: scaleButton
    property int solidTaps: 0
    property int circleTaps: 0

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.systemLabel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        Caption { text: qsTr("按钮"); font.pixelSize: 20; font.bold: true }
        RowLayout {
            spacing: 24
            CircleButton {
                id: circle
                bkgColor: Theme.brandOrange
                toolTipText: qsTr("导出图片")
                onClicked: ++root.circleTaps
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/quillora/icons/text-below-photo.svg"
                    sourceSize: Qt.size(30, 30)
                }
            }
            CircleButton {
                bkgColor: Theme.successGreen
                isLoading: true
                toolTipText: qsTr("正在加载")
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/quillora/icons/plus-circle.svg"
                    sourceSize: Qt.size(30, 30)
                }
            }
            SolidColorButton {
                id: solid
                text: qsTr("开始聊天")
                bkgColor: Theme.brandOrange
                onTapAction: ++root.solidTaps
            }
            SolidColorButton {
                id: disabledSolid
                text: qsTr("已停用")
                bkgColor: Theme.gray180
                shouldDisabled: true
            }
            Item {
                implicitWidth: containerSolid.implicitWidth
                implicitHeight: containerSolid.implicitHeight
                enabled: false
                SolidColorButton {
                    id: containerSolid
                    text: qsTr("容器停用")
                    bkgColor: Theme.violet
                }
            }
            SolidColorButton {
                text: qsTr("自定字体")
                bkgColor: Theme.deepNavy
                font.pixelSize: 20
                font.bold: true
            }
            ScaleButton {
                id: scaleButton
                Label {
                    text: qsTr("按下缩小")
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    color: Theme.brandOrange
                }
            }
        }

        Caption { text: qsTr("圆角背景（内边距 7/12，外扩 3/5）") }
        RowLayout {
            spacing: 40
            RoundedBackground {
                id: insideBackground
                color: Theme.skyBlue
                Item { width: 100; height: 20 }
            }
            RoundedBackground {
                id: outsideBackground
                outside: true
                color: Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, 0.8)
                topInset: 3; bottomInset: 3; leadingInset: 5; trailingInset: 5
                Label { width: 100; height: 20; text: qsTr("复制"); color: "white"; font.family: Theme.fontFamily; font.pixelSize: 12; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
            RoundedColorStack {
                color: Theme.mist
                topInset: 6; bottomInset: 6; leadingInset: 10; trailingInset: 10
                Label { text: qsTr("叠放的颜色"); font.family: Theme.fontFamily; color: Theme.inkNavy }
            }
            RoundedBackground {
                color: "white"
                radius: 8
                topInset: 3; bottomInset: 3; leadingInset: 5; trailingInset: 5
                Label { text: "GPT-4"; font.pixelSize: 9; font.bold: true; color: "black" }
            }
        }

        Caption { text: qsTr("调色板") }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: Theme.palette
                Rectangle {
                    required property var modelData
                    required property int index
                    width: 48
                    height: 48
                    radius: 6
                    color: modelData
                    Label {
                        anchors.centerIn: parent
                        text: Theme.hexString(parent.color)
                        color: "white"
                        font.pixelSize: 9
                    }
                }
            }
        }

        Caption { text: qsTr("命名颜色") }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: ["slate", "slateDark", "alertRed", "inkNavy", "deepNavy", "mist", "successGreen", "gold",
                        "brandOrange", "violet", "gray180", "gray183", "gray244", "gray158", "gray234", "jet",
                        "skyBlue", "forestGreen", "onyx", "appAccent", "systemLabel", "systemPink", "appBkgColor",
                        "chatListBkgColor"]
                Column {
                    required property string modelData
                    spacing: 2
                    Rectangle {
                        width: 68
                        height: 26
                        radius: 4
                        color: Theme[parent.modelData]
                        border.color: Theme.gray180
                    }
                    Label {
                        width: 68
                        text: parent.modelData
                        elide: Text.ElideRight
                        font.pixelSize: 9
                        color: Theme.systemLabel
                    }
                }
            }
        }

        Caption { text: qsTr("渐变") }
        RowLayout {
            spacing: 10
            Repeater {
                model: ["silverGradient", "alertGoldGradient", "violetBlueGradient", "blueGreenGradient", "orangeGradient"]
                Rectangle {
                    id: swatch
                    required property string modelData
                    readonly property var stops: Theme[modelData]
                    width: 170
                    height: 50
                    radius: 8
                    gradient: Gradient {
                        orientation: swatch.modelData === "silverGradient" ? Gradient.Vertical : Gradient.Horizontal
                        GradientStop { position: 0; color: swatch.stops[0] }
                        GradientStop { position: swatch.stops.length > 2 ? 0.5 : 1; color: swatch.stops[1] }
                        GradientStop { position: 1; color: swatch.stops[swatch.stops.length - 1] }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
