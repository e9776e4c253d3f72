pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// A banner: a capsule with an optional icon, a bold title and an optional subtitle.
Item {
    id: banner

    property string title
    property string subTitle
    property bool hasSubTitle: subTitle.length > 0
    property url icon
    // An icon is drawn as a shape, filled with this colour.
    property color iconTint: "#00ff00"
    property bool loading: false
    property real messageHeight: 50
    property color textColor
    property var overlayContainer: null
    // Long titles wrap instead of running off the window.
    property real maximumTextWidth: 420

    readonly property real topPadding: 10
    readonly property bool dark: palette.window.hslLightness < 0.5

    implicitWidth: capsule.width
    implicitHeight: capsule.height + topPadding
    width: implicitWidth
    height: implicitHeight

    SystemPalette { id: palette }

    Item {
        id: capsule
        y: banner.topPadding
        width: row.implicitWidth + 48
        height: Math.max(50, row.implicitHeight + 16)

        readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

        layer.enabled: !software
        layer.effect: DropShadow {
            transparentBorder: true
            color: Qt.rgba(0, 0, 0, 0.1)
            radius: 5
            samples: 11
            verticalOffset: 6
        }

        // The software renderer has no shader effects: the same soft shadow from plain shapes.
        Repeater {
            model: capsule.software ? 5 : 0
            Rectangle {
                required property int index
                x: -index
                y: 6 - index
                width: capsule.width + 2 * index
                height: capsule.height + 2 * index
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.1 / 5)
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: banner.dark ? Qt.rgba(0.19, 0.19, 0.2, 0.94) : Qt.rgba(0.97, 0.97, 0.97, 0.94)
            border.width: 1
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 16

            Item {
                visible: String(banner.icon).length > 0
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter

                Image {
                    id: iconImage
                    anchors.fill: parent
                    source: banner.icon
                    sourceSize.width: 40
                    sourceSize.height: 40
                    fillMode: Image.PreserveAspectFit
                    visible: false
                }
                // Only the icon's shape is used, filled with the tint; the software renderer has
                // no shader effects and draws the icon as it is.
                ColorOverlay {
                    anchors.fill: parent
                    visible: GraphicsInfo.api !== GraphicsInfo.Software
                    source: iconImage
                    color: banner.iconTint
                }
                Image {
                    anchors.fill: parent
                    visible: GraphicsInfo.api === GraphicsInfo.Software
                    source: banner.icon
                    sourceSize.width: 40
                    sourceSize.height: 40
                    fillMode: Image.PreserveAspectFit
                }
            }

            Column {
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    id: titleText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, banner.maximumTextWidth)
                    text: banner.title
                    color: palette.windowText
                    font.family: "Noto Sans CJK SC"
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    visible: banner.hasSubTitle
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, banner.maximumTextWidth)
                    text: banner.subTitle
                    color: palette.windowText
                    opacity: 0.7
                    font.family: "Noto Sans CJK SC"
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
}
