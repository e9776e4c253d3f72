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
        column.destroyRetired()
        if (column.spareMaking) {
            // An engine must not go with an object half made.
            column.spareMaking.forceCompletion()
            if (column.spareMaking.object)
                column.spareMaking.object.destroy()
        }
    }

    // A screen of one kind made ahead, a few objects between two frames, without a page: the
    // page that follows only gives it its page, and the rows it shows are all its click makes.
    // Another is made once the window has shown the one taken.
    property int spareKind: -1
    property var spareMaking: null
    function prepareSpare(kind) {
        spareKind = kind
        if (spareMaking)
            return
        let component = WindowRegistry.pageComponent(kind)
        if (!component)
            component = Qt.createComponent(WindowRegistry.pageSource(kind))
        if (component.status !== Component.Ready)
            return
        spareMaking = component.incubateObject(column, { visible: false, width: column.width, height: column.height },
                                               Qt.Asynchronous)
    }
    function takeSpare(kind) {
        if (!spareMaking || spareKind !== kind)
            return null
        // Begun but not yet done: what is left is made now, still less than the whole.
        if (spareMaking.status === Component.Loading)
            spareMaking.forceCompletion()
        const made = spareMaking.status === Component.Ready ? spareMaking.object : null
        spareMaking = null
        spareAgain.target = column.Window.window
        return made
    }
    Connections {
        id: spareAgain
        target: null
        function onFrameSwapped() {
            spareAgain.target = null
            column.prepareSpare(column.spareKind)
        }
    }

    // Screens replaced, out of the tree, destroyed once the window has shown the one that
    // follows: taking a long conversation's engine and rows apart would otherwise double the
    // click's frame.
    property list<Item> retired
    Connections {
        id: retiring
        target: null
        function onFrameSwapped() {
            retiring.target = null
            retireLater.start()
        }
    }
    // The turn after the swap, so the frame's own handling is done first.
    Timer {
        id: retireLater
        interval: 0
        onTriggered: column.destroyRetired()
    }
    function destroyRetired() {
        for (let i = 0; i < column.retired.length; ++i) {
            if (column.retired[i])
                column.retired[i].destroy()
        }
        column.retired = []
    }
    function retire(screen) {
        screen.visible = false
        screen.parent = null
        const window = column.Window.window
        // A window that draws no frame would keep it for good.
        if (!window || !window.visible) {
            screen.destroy()
            return
        }
        column.retired.push(screen)
        retiring.target = window
    }

    function rebuild() {
        if (column.screen) {
            column.retire(column.screen)
            column.screen = null
        }
        // Read here, not through hasPage, which may not have followed the change yet.
        const page = column.page
        if (page === undefined || page === null)
            return
        let made = column.takeSpare(page.kind)
        if (made) {
            // Given its page at no height, its list makes no rows at its top on the way to
            // its end.
            made.width = column.width
            made.height = 0
            made.page = page
            made.height = column.height
            made.visible = true
        } else {
            let component = WindowRegistry.pageComponent(page.kind)
            if (!component)
                component = Qt.createComponent(WindowRegistry.pageSource(page.kind))
            if (component.status !== Component.Ready) {
                console.error("page screen not loaded:", component.errorString())
                return
            }
            // Made at the column's size: a screen made without one lays its lists out for no
            // width first, then again for the column's.
            made = component.createObject(column, { page: page, width: column.width, height: column.height })
            if (!made)
                return
        }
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
