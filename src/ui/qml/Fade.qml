import QtQuick

// The fade transition of a view's items: an entering item goes from transparent to opaque, a
// leaving one (`entering` false) the other way. For a ListView or GridView's populate, add and
// remove.
Transition {
    id: root
    property bool entering: true
    property int duration: 350

    NumberAnimation {
        property: "opacity"
        from: root.entering ? 0 : 1
        to: root.entering ? 1 : 0
        duration: root.duration
        easing.type: Easing.InOutQuad
    }
}
