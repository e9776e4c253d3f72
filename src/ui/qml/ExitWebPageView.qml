import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Hud
import Quillora.Ui

// The sheet form of a web page: the page above a row whose button "退出" closes the sheet (or
// runs exitHandler when one is given), sized from the window it is shown in.
Item {
    id: root

    required property url url
    property var handers: ({})
    property var exitHandler: null
    readonly property size windowSize: Window.window ? Qt.size(Window.window.width, Window.window.height)
                                                     : Qt.size(0, 0)
    readonly property size frameSize: Kit.windowRelativeSize(windowSize)

    implicitWidth: frameSize.width
    implicitHeight: frameSize.height

    ColumnLayout {
        anchors.fill: parent

        WebPageView {
            objectName: "webPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            url: root.url
            schemeHandlers: root.handers
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                id: exitButton
                objectName: "exitButton"
                text: qsTr("退出")
                padding: 7
                Layout.rightMargin: 7
                Layout.bottomMargin: 7
                font.family: Theme.fontFamily
                font.pixelSize: 13
                contentItem: Text {
                    text: exitButton.text
                    font: exitButton.font
                    color: Theme.systemLabel
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 56
                    radius: 5
                    color: exitButton.down ? Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.2)
                                           : Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.08)
                    border.width: 1
                    border.color: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.2)
                }
                onClicked: {
                    if (root.exitHandler)
                        root.exitHandler();
                    else
                        VelitraGlobalKeys.closeSheet();
                }
            }
        }
    }
}
