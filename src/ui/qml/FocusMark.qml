import QtQuick
import QtQuick.Templates as T
import Quillora.Ui

// The ring around its parent while the target has the keyboard focus from Tab, for controls
// whose own look shows none. A control shows it for keyboard focus only (its visualFocus), a
// plain item while it is the focused item itself: a list is also "focused" while a text in
// one of its rows is, after a click. A control is asked as the templates' Control: the style's
// Control is a type of its own that no other control derives from.
Rectangle {
    property Item target: parent
    // Set by a plain item that a click gave the focus: the ring is the keyboard's.
    property bool pointerFocus: false

    anchors.fill: parent
    anchors.margins: -2
    z: 100
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.brandOrange
    visible: !!target && target.activeFocus && !pointerFocus
             && (target instanceof T.Control ? (target as T.Control).visualFocus : target.Window.activeFocusItem === target)
}
