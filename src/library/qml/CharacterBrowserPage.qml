import QtQuick

// The characters page of the window: the push type travels with the page.
Item {
    id: screen

    required property var page
    readonly property alias view: view

    CharactorsView {
        id: view
        anchors.fill: parent
        pushType: screen.page.pushType
    }
}
