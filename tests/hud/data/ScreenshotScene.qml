import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Hud

// A window-like scene for looking at banners and the sheet as users see them.
Rectangle {
    id: scene
    width: 900
    height: 640
    property bool dark: false
    property alias host: host

    color: dark ? "#1e1e20" : "#f2f2f5"

    // Something behind the overlay, so translucency and shadows show.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label {
            color: scene.dark ? "#f0f0f0" : "#1a1a1a"
            text: "与 GPT-4 的对话"
            font.family: "Noto Sans CJK SC"
            font.pixelSize: 22
            font.bold: true
        }
        Repeater {
            model: ["你好！请帮我写一首关于秋天的诗。", "当然可以。秋风轻拂，落叶如金，山川披上了温柔的颜色……",
                    "能再短一点吗？", "秋叶飘零处，归雁入云深。"]
            delegate: Rectangle {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                radius: 10
                color: scene.dark ? (index % 2 === 0 ? "#2b3a55" : "#2c2c2e") : (index % 2 === 0 ? "#dbe8ff" : "#ffffff")
                Text {
                    anchors.fill: parent
                    anchors.margins: 16
                    verticalAlignment: Text.AlignVCenter
                    text: parent.modelData
                    color: scene.dark ? "#e8e8e8" : "#1a1a1a"
                    font.family: "Noto Sans CJK SC"
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
            }
        }
        Item { Layout.fillHeight: true }
    }

    HudHost {
        id: host
    }

    // A plain tile in the middle, over a red drop shadow.
    OverlayContainer {
        anchors.fill: parent
        containerName: "ShadowStack"
        configuration: ({ displayType: "stacking", queueType: "multiple" })
    }
    Component {
        id: tile
        Rectangle {
            property var overlayContainer: null
            width: 160
            height: 80
            radius: 12
            color: "#88aadd"
        }
    }
    function showShadowedTile() {
        ContainerManager.show("ShadowStack", tile, {}, { shadowStyle: { color: "#ffff0000", radius: 8, x: 0, y: 10 } })
    }
    function dismissShadowedTile() {
        ContainerManager.dismissAll(["ShadowStack"], false, false)
    }

    Component {
        id: profileSheet
        Item {
            implicitWidth: 520
            implicitHeight: 380
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 28
                spacing: 14
                Label {
                    text: "编辑个人资料"
                    font.family: "Noto Sans CJK SC"
                    font.pixelSize: 20
                    font.bold: true
                }
                Label { text: "昵称"; font.family: "Noto Sans CJK SC"; font.pixelSize: 14; opacity: 0.7 }
                TextField { Layout.fillWidth: true; text: "小明"; font.family: "Noto Sans CJK SC" }
                Label { text: "邮箱"; font.family: "Noto Sans CJK SC"; font.pixelSize: 14; opacity: 0.7 }
                TextField { Layout.fillWidth: true; text: "xiaoming@example.com"; font.family: "Noto Sans CJK SC" }
                Item { Layout.fillHeight: true }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    Button { text: "取消"; font.family: "Noto Sans CJK SC" }
                    Button { text: "保存"; highlighted: true; font.family: "Noto Sans CJK SC" }
                }
            }
        }
    }

    function presentProfile() {
        VelitraGlobalKeys.presentSheetComponent(profileSheet, {})
    }
}
