import QtQuick
import QtQuick.Controls
import Quillora.Ui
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
    // Read untyped: this Qt's QML linter types Qt.application without it.
    title: displayNameOf(Qt.application)
    function displayNameOf(application) { return application.displayName }

    RootView {
        id: rootView
        anchors.fill: parent
        dressed: false
    }

    // The menu bar and the window's own popups take the theme's palette too. Dressing mends the
    // file dialogs' path bars in the window's overlay, which its first popup would make: made
    // here, as the window starts without a popup.
    readonly property Item popupLayer: Overlay.overlay
    Component.onCompleted: Theme.dress(window)

    onVisibilityChanged: visibility => rootView.controller.logWindowVisibility(visibility)
}
