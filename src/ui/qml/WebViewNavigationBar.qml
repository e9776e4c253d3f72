import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// Reload, back and forward under a page, with a spinner while it loads.
Control {
    id: root

    // Null until the page's view is made, and where pages may not open: nothing loads then.
    required property WebViewDriver driver
    readonly property webViewState pageState: driver ? driver.state : noPage
    property webViewState noPage

    padding: 12
    background: EffectView {}

    component BarButton: ToolButton {
        id: button
        required property string iconName
        background: Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 6
            color: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b,
                           button.down ? 0.2 : button.hovered ? 0.1 : 0)
        }
        icon.source: "qrc:/quillora/icons/" + iconName + ".svg"
        icon.width: 22
        icon.height: 22
        icon.color: Theme.systemLabel
        Accessible.name: ToolTip.text
        ToolTip.visible: hovered
        ToolTip.delay: 500
    }

    contentItem: RowLayout {
        spacing: 10

        Item {
            Layout.fillWidth: true
            visible: root.pageState.isLoading
        }
        BusyIndicator {
            objectName: "loadingIndicator"
            visible: root.pageState.isLoading
            running: visible
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }
        Item { Layout.fillWidth: true }
        BarButton {
            objectName: "reloadButton"
            iconName: "arrow-counterclockwise"
            ToolTip.text: qsTr("重新加载")
            onClicked: root.driver.reload()
        }
        Item {
            Layout.fillWidth: true
            visible: root.pageState.canGoBack
        }
        BarButton {
            objectName: "backButton"
            iconName: "chevron-left"
            visible: root.pageState.canGoBack
            ToolTip.text: qsTr("后退")
            onClicked: root.driver.goBack()
        }
        Item {
            Layout.fillWidth: true
            visible: root.pageState.canGoForward
        }
        BarButton {
            objectName: "forwardButton"
            iconName: "chevron-right"
            visible: root.pageState.canGoForward
            ToolTip.text: qsTr("前进")
            onClicked: root.driver.goForward()
        }
        Item { Layout.fillWidth: true }
    }
}
