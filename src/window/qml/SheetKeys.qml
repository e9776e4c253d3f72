import QtQuick

// Gives a sheet the keys as it opens, as desktop dialogs do: to its first text field (or the
// first item `wanted` names), else to its first control, so no Tab is needed first. Content
// that placed them already keeps them. `reason` is Tab's unless given: a sheet a click opened
// shows no focus ring.
QtObject {
    function give(content, wanted, reason) {
        const want = wanted || takesText
        if (!content)
            return
        const holder = content.Window.activeFocusItem
        if (holder && holder !== content && inside(holder, content))
            return
        let first = null
        // The chain is a ring: it ends where it leaves the content or comes round again.
        let item = content.nextItemInFocusChain(true)
        for (let steps = 0; item && steps < 1000 && inside(item, content); ++steps) {
            if (want(item)) {
                first = item
                break
            }
            if (!first)
                first = item
            else if (item === first)
                break
            item = item.nextItemInFocusChain(true)
        }
        if (first)
            first.forceActiveFocus(reason === undefined ? Qt.TabFocusReason : reason)
    }
    function inside(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }
    function takesText(item) {
        return item.cursorPosition !== undefined && item.readOnly === false
    }
}
