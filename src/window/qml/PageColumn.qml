import QtQuick
import Quillora.Ui
import Quillora.Window

// One column: the screen of its page, or the empty picture without one. The screen is made
// anew only when the selection state announces a different page (by equality), so an equal
// page keeps its screen and that screen's state.
Item {
    id: column

    // A Page, or undefined.
    property var page
    readonly property bool hasPage: page !== undefined && page !== null
    property Item screen: null
    // A page announced while the window is still being made is shown once, on completion: a
    // screen made before that and replaced at once would live on until its deletion, reading
    // and laying out its lists for nothing.
    property bool completed: false

    onPageChanged: if (completed) rebuild()
    Component.onCompleted: {
        completed = true
        rebuild()
    }
    Component.onDestruction: {
        if (column.screen)
            column.screen.destroy()
    }

    function rebuild() {
        if (column.screen) {
            // Out of the tree at once: destroy() only takes it away later.
            column.screen.visible = false
            column.screen.parent = null
            column.screen.destroy()
            column.screen = null
        }
        // Read here, not through hasPage, which may not have followed the change yet.
        const page = column.page
        if (page === undefined || page === null)
            return
        let component = WindowRegistry.pageComponent(page.kind)
        if (!component)
            component = Qt.createComponent(WindowRegistry.pageSource(page.kind))
        if (component.status !== Component.Ready) {
            console.error("page screen not loaded:", component.errorString())
            return
        }
        // Made at the column's size: a screen made without one lays its lists out for no
        // width first, then again for the column's.
        const made = component.createObject(column, { page: page, width: column.width, height: column.height })
        if (!made)
            return
        made.anchors.fill = column
        column.screen = made
    }

    OutOfBoxEmptyView {
        objectName: "emptyColumn"
        anchors.centerIn: parent
        pictureHeight: 80
        visible: !column.hasPage
    }
}
