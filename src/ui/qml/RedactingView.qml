import QtQuick

// Shows `content` while nothing is redacted and `modifier` (the caller's variant, given the
// content component) while any reason is active.
Item {
    id: root

    property var reasons: []
    property Component content
    property Component modifier
    readonly property bool redacted: reasons !== undefined && reasons !== null && reasons.length > 0
    readonly property Item shown: loader.item as Item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.redacted ? root.modifier : root.content
    }
}
