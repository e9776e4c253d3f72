import QtQuick

// The characters screen: the browser, told what a card tap does.
Item {
    id: view

    required property int pushType
    readonly property alias browser: browser

    RobotMainView {
        id: browser
        anchors.fill: parent
        pushType: view.pushType
    }
}
