import QtQuick
import QtQuick.Controls
import Quillora.Window

// The program's one window, holding the root view.
ApplicationWindow {
    id: window

    readonly property alias rootView: rootView

    width: 1000
    height: 940
    minimumWidth: 700
    minimumHeight: 680
    visible: true
    title: Qt.application.displayName

    RootView {
        id: rootView
        anchors.fill: parent
    }

    onVisibilityChanged: visibility => rootView.controller.logWindowVisibility(visibility)
}
