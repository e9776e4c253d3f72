import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Library
import Quillora.LibraryTest
import Quillora.Ui
import Quillora.Window

// The gallery page over the built-in apps and the templates of the fake web host: the built-in
// apps at once with the indicator over them while the server is slow, the list kept for later
// screens, refresh, a failure, "暂无云端数据", the search, columns from the width, a tap, and the
// whole grid scrolled end to end.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: galleryComponent
        MacGallery { anchors.fill: parent }
    }
    Component {
        id: gridComponent
        Item {
            anchors.fill: parent
            property alias field: field
            property alias grid: grid
            property GalleryModel model: GalleryModel {}
            TextField { id: field; width: 200 }
            Gallery { id: grid; y: 50; width: parent.width; height: parent.height - 50; model: parent.model }
        }
    }

    Component {
        id: cardComponent
        GalleryCard { width: 100; height: 110 }
    }

    TestCase {
        name: "Gallery"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            LibraryFixture.hold(false)
            LibraryFixture.serveCatalogue()
            LibraryFixture.setDark(false)
            LibraryFixture.freshGallery(true)
            ThreeStore.detailID = undefined
        }
        function open() {
            const screen = createTemporaryObject(galleryComponent, root, { page: Pages.gallery() })
            verify(screen)
            return screen
        }
        function scrollEndToEnd(grid) {
            for (let i = 0; i < grid.count; i += 40) {
                grid.positionViewAtIndex(i, GridView.Beginning)
                waitForRendering(grid)
            }
            grid.positionViewAtEnd()
            waitForRendering(grid)
            verify(grid.itemAtIndex(grid.count - 1) !== null)
        }

        function test_builtInAppsWhileSlow_thenTheCatalogueJoins() {
            LibraryFixture.hold(true)
            const before = LibraryFixture.requests
            const screen = open()
            tryCompare(LibraryFixture, "waiting", 1)
            compare(screen.apps.count, LibraryFixture.builtinAppCount())
            compare(screen.apps.count, 158)
            verify(findChild(screen, "loadingIndicator").visible)
            compare(findChild(screen, "emptyText").visible, false)
            LibraryFixture.hold(false)
            tryCompare(screen.apps, "loading", false)
            compare(screen.apps.count, 850 + 158)
            compare(findChild(screen, "loadingIndicator").visible, false)
            compare(LibraryFixture.requests, before + 1)
            // A later screen shows the list at once, without asking again.
            const again = open()
            compare(again.apps.loading, false)
            compare(again.apps.count, 1008)
            wait(0)
            compare(LibraryFixture.requests, before + 1)
            scrollEndToEnd(again.gallery.grid)
            // The grid makes the cards in view, not a card per app.
            const children = again.gallery.grid.contentItem.children
            let made = 0
            for (let i = 0; i < children.length; ++i)
                made += children[i].objectName === "galleryCard" ? 1 : 0
            verify(made > 0 && made < 200, made)
        }

        function test_refreshFetchesAgain_data() {
            return [{ tag: "button" }, { tag: "key" }]
        }
        function test_refreshFetchesAgain(data) {
            const screen = open()
            tryCompare(screen.apps, "loading", false)
            const before = LibraryFixture.requests
            LibraryFixture.serveTemplates([{ name: "新的", prompt: "新" }])
            if (data.tag === "button")
                mouseClick(findChild(screen, "refreshButton"))
            else
                keySequence(StandardKey.Refresh)
            tryCompare(LibraryFixture, "requests", before + 1)
            tryCompare(screen.apps, "count", 159)
            compare(screen.apps.data(screen.apps.index(0, 0), Qt.UserRole + 2), "新的")
        }

        // Only the built-in apps, coloured from palette colour 0; every built-in card scrolled.
        function test_aFailureLeavesTheBuiltInApps() {
            LibraryFixture.failRequests()
            const screen = open()
            tryCompare(screen.apps, "loading", false)
            compare(screen.apps.count, 158)
            const grid = screen.gallery.grid
            const tint = row => screen.apps.data(screen.apps.index(row, 0), Qt.UserRole + 8)
            compare(tint(0), Theme.paletteAt(0))
            compare(tint(18), tint(0))
            compare(tint(19), tint(1))
            verify(tint(1) !== tint(0))
            compare(findChild(screen, "emptyText").visible, false)
            scrollEndToEnd(grid)
        }

        function test_emptyListShowsItsTextAfterTheIndicator() {
            LibraryFixture.freshGallery(false)
            LibraryFixture.serveTemplates([])
            LibraryFixture.hold(true)
            const screen = open()
            // How many requests are held does not matter here (the first test counts them), only
            // that the list is still waiting for one.
            tryVerify(() => LibraryFixture.waiting >= 1)
            const empty = findChild(screen, "emptyText")
            verify(findChild(screen, "loadingIndicator").visible)
            compare(empty.visible, false)
            LibraryFixture.hold(false)
            tryCompare(empty, "visible", true)
            compare(empty.text, "暂无云端数据")
            compare(findChild(screen, "loadingIndicator").visible, false)
            for (const dark of [false, true]) {
                LibraryFixture.setDark(dark)
                waitForRendering(screen)
                grabImage(root).save(LibraryFixture.screenshotPath("gallery-empty"))
            }
        }

        function test_searchWithoutMatchesShowsNoEmptyText() {
            const screen = open()
            tryCompare(screen.apps, "loading", false)
            screen.searchField.text = "雅思"
            verify(screen.apps.count > 0 && screen.apps.count < 1008)
            screen.searchField.text = "绝对没有这种应用"
            compare(screen.apps.count, 0)
            compare(screen.apps.totalCount, 1008)
            // The published count is the whole list's, not the search's.
            compare(screen.galleryAppsCount, 1008)
            compare(findChild(screen, "emptyText").visible, false)
            screen.searchField.text = "  "
            compare(screen.apps.count, 1008)
        }

        function test_columnsFromTheWidth_data() {
            return [
                { tag: "narrow: one column", width: 100, columns: 1 },
                { tag: "two columns of 90 need 214", width: 214, columns: 2 },
                { tag: "just short of two", width: 213, columns: 1 },
                { tag: "middle column", width: 360, columns: 3 },
                { tag: "window", width: 1000, columns: 9 },
            ]
        }
        function test_columnsFromTheWidth(data) {
            const screen = open()
            screen.anchors.fill = undefined
            screen.width = data.width
            const gallery = screen.gallery
            compare(gallery.columns, data.columns)
            verify(gallery.columnWidth >= 90 || data.columns === 1)
            verify(gallery.columnWidth <= 200)
            compare(gallery.grid.cellHeight, 120)
        }

        // The cards come and go with the kit's fade.
        function test_cardsFade() {
            const grid = open().gallery.grid
            for (const t of [grid.populate, grid.add, grid.remove]) {
                verify(t.enabled)
                compare(t.duration, 350)
            }
            compare(grid.add.entering, true)
            compare(grid.remove.entering, false)
        }

        function test_tapOpensTheAppAsANewBot() {
            const screen = open()
            tryCompare(screen.apps, "loading", false)
            screen.searchField.text = "雅思考官"
            screen.searchField.forceActiveFocus()
            waitForRendering(screen)
            const card = findChild(screen.gallery.grid, "galleryCard")
            verify(card)
            mouseClick(card)
            verify(ThreeStore.detailID !== undefined)
            compare(ThreeStore.detailID.kind, Pages.GalleryDetail)
            compare(LibraryFixture.detailBotTitle(), card.name)
            // On the page the search field keeps the keyboard.
            verify(screen.searchField.activeFocus)
        }

        function test_sharedGridTakesTheKeyboardBeforeItOpens() {
            const holder = createTemporaryObject(gridComponent, root)
            holder.field.forceActiveFocus()
            verify(holder.field.activeFocus)
            tryVerify(() => findChild(holder.grid.grid, "galleryCard") !== null)
            mouseClick(findChild(holder.grid.grid, "galleryCard"))
            compare(holder.field.activeFocus, false)
            compare(ThreeStore.detailID.kind, Pages.GalleryDetail)
        }

        // An absent description or prompt gives no line; what does not fit the tile ends in an
        // ellipsis inside it.
        function test_cardLines_data() {
            return [
                { tag: "both", description: true, prompt: true },
                { tag: "no description", description: false, prompt: true },
                { tag: "neither", description: false, prompt: false },
            ]
        }
        function test_cardLines(data) {
            const card = createTemporaryObject(cardComponent, root, {
                name: "应用", icon: "🦊", tint: "red",
                description: "说明".repeat(40), hasDescription: data.description,
                prompt: "提示".repeat(40), hasPrompt: data.prompt })
            waitForRendering(card)
            const description = findChild(card, "appDescription")
            const prompt = findChild(card, "appPrompt")
            compare(description.visible, data.description)
            compare(prompt.visible, data.prompt && !data.description)
            for (const line of [description, prompt]) {
                if (line.visible)
                    verify(line.mapToItem(card, 0, line.height).y <= card.height - 7)
            }
        }

        function test_screenshots_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_screenshots(data) {
            LibraryFixture.setDark(data.dark)
            const screen = open()
            tryCompare(screen.apps, "loading", false)
            // Cards fade in.
            tryVerify(() => findChild(screen.gallery.grid, "galleryCard") !== null)
            tryCompare(findChild(screen.gallery.grid, "galleryCard"), "opacity", 1)
            waitForRendering(screen)
            grabImage(root).save(LibraryFixture.screenshotPath("gallery"))
            screen.anchors.fill = undefined
            screen.width = 360
            tryCompare(findChild(screen.gallery.grid, "galleryCard"), "opacity", 1)
            waitForRendering(screen)
            grabImage(root).save(LibraryFixture.screenshotPath("gallery-column"))
        }
    }
}
