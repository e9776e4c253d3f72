import QtQuick
import Quillora.Ui

// A course page the tutorial opened, in the window's web view.
Item {
    id: screen

    required property var page

    WebPageView {
        anchors.fill: parent
        url: screen.page.url
    }
}
