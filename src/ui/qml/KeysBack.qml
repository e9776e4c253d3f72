import QtQuick

// Gives the keys back, as a popup closes, to what had them when it opened, as desktop dialogs
// do: Qt hands them to the window's content, where Tab begins again at the first control.
// What took them as the popup closed (a new conversation's editor) keeps them. `at` is any
// item of the popup's window.
QtObject {
    property Item holder: null
    // Given back as it was had: a control the keyboard reached shows its ring again.
    property bool ringed: false
    function note(at) {
        holder = at ? at.Window.activeFocusItem : null
        ringed = !!holder && holder.visualFocus === true
    }
    function giveBack(at) {
        const before = holder
        holder = null
        const window = at ? at.Window.window : null
        if (!before || !window || !before.visible || !before.enabled)
            return
        const now = window.activeFocusItem
        if (now && now !== window.contentItem && now !== before)
            return
        before.forceActiveFocus(ringed ? Qt.TabFocusReason : Qt.PopupFocusReason)
        // Qt may have given them back already, as from a popup: the ring follows the reason.
        if (ringed && before.focusReason !== undefined)
            before.focusReason = Qt.TabFocusReason
    }
}
