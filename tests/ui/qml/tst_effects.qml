import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Ui
import Quillora.UiTest

Item {
    id: root
    width: 1000
    height: 940

    Loader {
        id: loader
        anchors.fill: parent
        source: testDataFolder + "/EffectsGallery.qml"
    }

    Component {
        id: extraList
        ExportableList {
            width: 100
            model: 2
            delegate: Rectangle { width: 100; height: 20; color: "red" }
        }
    }
    Component {
        id: visualizerComponent
        AudioVisualizer { z: 1; width: 140; height: 140; loudnessMagnitude: 0.45 }
    }
    Component {
        id: shareMenu
        ShareMenu { text: "https://example.org/bot" }
    }
    Component {
        id: blurFadeMaker
        BlurFade { Rectangle { width: 40; height: 20; color: "red" } }
    }
    Component {
        id: blurScaleMaker
        BlurScale { Rectangle { width: 40; height: 20; color: "red" } }
    }
    Component {
        id: imageMenu
        ShareImageMenu {}
    }
    Component {
        id: picker
        SharingsPicker {}
    }
    Component {
        id: shareButton
        ShareButton {}
    }
    Component {
        id: saveDialog
        ImageSaveDialog {}
    }

    TestCase {
        name: "Effects"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() { failOnWarning(/.*/) }

        function test_conditionalBlur() {
            compare(g.blur.radius, 0)
            g.blur.blurred = true
            tryCompare(g.blur, "radius", 20)
            g.blur.blurred = false
            tryCompare(g.blur, "radius", 0)
        }

        // F = 20, P = 40, R = 6 at the top: ten bands of 4 above the sharp line at 60.
        function test_magicEdge() {
            const edge = g.edge
            compare(edge.steps, 10)
            compare(edge.sharpFrom, 60)
            compare(edge.bandHeight, 4)
            compare(edge.bands.count, 10)
            compare(edge.bands.itemAt(0).bandTop, 56)
            compare(edge.bands.itemAt(0).bandBlur, 0)
            compare(edge.bands.itemAt(9).bandTop, 20)
            fuzzyCompare(edge.bands.itemAt(9).bandBlur, 5.4, 1e-9)
            compare(edge.source.opacity, 0)
            edge.progressiveBlurLength = 7.9
            compare(edge.steps, 1)
            compare(edge.bands.count, 1)
            edge.minY = -10 // scrolled up: the sharp line moves down in the content
            compare(edge.sharpFrom, 37.9)
            edge.minY = 0
            edge.progressiveBlurLength = 40
        }

        function test_shake() {
            g.shake.animatableData = 1 / 6
            fuzzyCompare(g.shake.x, 10, 1e-9)
            g.shake.animatableData = 1
            fuzzyCompare(g.shake.x, 0, 1e-9)
        }

        // How far right of the visualiser's centre the white line first shows on its middle row.
        function lineReach(image, view) {
            const cx = Math.floor(view.width / 2), cy = Math.floor(view.height / 2)
            for (let d = 1; cx + d < view.width; ++d) {
                const c = image.pixel(cx + d, cy)
                if (c.r > 0.8 && c.g > 0.8 && c.b > 0.8)
                    return d
            }
            return -1
        }
        function isDisc(c) { return c.r > 0.8 && c.g < 0.6 && c.b < 0.4 }

        // Each write is drawn in the next frame: a louder disc, a line pushed out to the rim.
        function test_visualizerDrawsPerWrite() {
            const view = createTemporaryObject(visualizerComponent, root)
            if (view.GraphicsInfo.api === GraphicsInfo.Software)
                skip("the visualiser's shapes are drawn only by a hardware scene graph")
            // 140 square: a disc of 31.5, the line 34.65 out
            waitForRendering(view)
            let image = grabImage(view)
            verify(!isDisc(image.pixel(108, 70)))
            fuzzyCompare(lineReach(image, view), 35, 2)

            view.loudnessMagnitude = 0.6 // a disc of 42, the line 46.2 out
            tryVerify(() => isDisc(grabImage(view).pixel(108, 70)))
            fuzzyCompare(lineReach(grabImage(view), view), 46, 2)

            let values = []
            for (let i = 0; i < 438; ++i)
                values.push(1)
            view.frequencyVertices = values
            compare(view.frequencyVertices.length, 362)
            tryVerify(() => lineReach(grabImage(view), view) > 66)
        }

        function test_aircraft() {
            const model = g.aircraft
            model.alongTrackDistance = 0
            compare(model.position, Qt.point(10, 120))
            model.alongTrackDistance = model.totalArcLength
            fuzzyCompare(model.position.x, 290, 0.5)
        }

        function test_snapshot() {
            compare(ExportTarget.target, g.exportable)
            let picture = null
            g.exportable.snapshot("qrc:/quillora/icons/quillora.svg", image => picture = image)
            tryVerify(() => picture !== null, 5000)
            const size = UiTestHelper.imageSize(picture)
            compare(size.width, 500)
            verify(size.height > 60)
            compare(UiTestHelper.pixel(picture, 2, size.height - 2), Qt.color("white"))
        }

        // A newer copy becomes the target; when it goes the older one is the target again.
        function test_exportTargetFollowsCopies() {
            const other = createTemporaryObject(extraList, root)
            compare(ExportTarget.target, other)
            other.destroy()
            tryCompare(ExportTarget, "target", g.exportable)
        }

        // An inserted view comes in from blurred (50) and transparent; set active it leaves so.
        function test_blurFade() {
            const view = createTemporaryObject(blurFadeMaker, root)
            compare(view.active, false)
            verify(view.opacity < 1)
            verify(view.radius > 0)
            tryCompare(view, "opacity", 1)
            tryCompare(view, "radius", 0)
            compare(view.scale, 1)
            view.active = true
            tryCompare(view, "opacity", 0)
            tryCompare(view, "radius", 50)
            compare(g.blurFade.opacity, 1)
        }

        // The same from a 1.4× ghost blurred by the intensity; a scale of 1 when shown.
        function test_blurScale() {
            const view = createTemporaryObject(blurScaleMaker, root, { intensity: 30 })
            verify(view.scale > 1)
            verify(view.opacity < 1)
            tryCompare(view, "scale", 1, 3000)
            tryCompare(view, "opacity", 1, 3000)
            tryCompare(view, "radius", 0, 3000)
            view.active = true
            tryCompare(view, "scale", 1.4, 3000)
            tryCompare(view, "radius", 30, 3000)
            compare(view.opacity, 0)
        }

        // The chip is 10 wider and 6 taller than its content, exactly behind it.
        function test_chipBackground() {
            const chip = g.chip
            const label = chip.content[0]
            compare(chip.width, label.width + 10)
            compare(chip.height, label.height + 6)
            const back = findChild(chip, "chip")
            compare(back.width, chip.width)
            compare(back.height, chip.height)
            const at = label.mapToItem(chip, 0, 0)
            compare(at.x, 5)
            compare(at.y, 3)
        }

        function test_shareMenuWithoutServices() {
            const menu = createTemporaryObject(shareMenu, root)
            compare(menu.title, "分享")
            const placeholder = menu.itemAt(menu.count - 1)
            compare(placeholder.objectName, "noServices")
            // Services are asked for only as the menu opens; before that no line shows.
            verify(!placeholder.visible)
            menu.open()
            tryCompare(menu, "opened", true)
            // A desktop that offers none gets the line instead of an empty menu; one that
            // offers some lists only them.
            const offered = SharingServices.servicesForFile("file:///").length
            compare(menu.count, offered + 1)
            compare(placeholder.visible, offered === 0)
            compare(placeholder.height > 0, offered === 0)
            verify(!placeholder.enabled)
            compare(placeholder.text, "没有可用的分享方式")
            menu.close()
        }

        // The picture becomes a PNG file only when a service is picked.
        function test_shareImageMenu() {
            const menu = createTemporaryObject(imageMenu, root, { image: UiTestHelper.filledImage(40, 20, "red") })
            compare(menu.title, "分享")
            verify(menu.sharesFile)
            const file = String(menu.fileProvider())
            verify(file.startsWith("file:") && file.endsWith(".png"), file)
            const empty = createTemporaryObject(imageMenu, root)
            compare(String(empty.fileProvider()), "")
        }

        // The picker opens while asked, in a later turn, and reports its closing; the caller's
        // flag stays the caller's.
        function test_sharingsPicker() {
            const owner = { showing: true }
            const p = createTemporaryObject(picker, root, { sharingItems: ["https://example.org/bot"] })
            let dismissed = 0
            p.dismissed.connect(() => { ++dismissed; p.isPresented = false })
            compare(p.menu.text, "https://example.org/bot")
            verify(!p.menu.sharesFile)
            verify(!p.menu.opened)
            p.isPresented = true
            verify(!p.menu.visible)
            tryCompare(p.menu, "opened", true)
            p.menu.close()
            tryCompare(p.menu, "visible", false)
            compare(dismissed, 1)
            compare(p.isPresented, false)
            // A file address is shared as the file.
            p.sharingItems = ["file:///tmp/对话.gpt"]
            verify(p.menu.sharesFile)
            compare(String(p.menu.file), "file:///tmp/对话.gpt")
        }

        function test_shareButton() {
            const b = createTemporaryObject(shareButton, root, { showShare: true })
            compare(b.picker, null)
            verify(!b.visible)
            b.shareContent = "https://example.org/bot"
            verify(b.visible)
            verify(b.picker !== null)
            tryCompare(b.picker.menu, "opened", true)
            let dismissed = 0
            b.dismissed.connect(() => { ++dismissed; b.showShare = false })
            b.picker.menu.close()
            tryCompare(b.picker.menu, "visible", false)
            compare(dismissed, 1)
            b.shareContent = null
            compare(b.picker, null)
        }

        // A name that is taken is replaced only when the user says so; keeping it brings the
        // dialog back for another name. A free name is written at once.
        function test_saveAsksBeforeReplacing_data() {
            return [
                { tag: "replace", answer: "replaceButton", replaced: true },
                { tag: "keep", answer: "keepButton", replaced: false },
            ]
        }
        function test_saveAsksBeforeReplacing(data) {
            const file = UiTestHelper.scratchFile("已有的图片 " + data.tag + ".png")
            verify(ImageSaver.save(UiTestHelper.filledImage(4, 4, "red"), file).saved)
            const dialog = createTemporaryObject(saveDialog, root)
            const outcomes = []
            dialog.finished.connect((saved, code) => outcomes.push(saved ? "saved" : code))
            dialog.image = UiTestHelper.filledImage(4, 4, "blue")
            dialog.selectedFile = file
            dialog.accepted()
            const confirmation = dialog.replaceConfirmation
            verify(confirmation)
            tryCompare(confirmation, "opened", true)
            compare(outcomes, [])
            compare(String(UiTestHelper.pixel(UiTestHelper.readImage(file), 1, 1)), String(Qt.color("red")))

            mouseClick(findChild(confirmation.footer, data.answer))
            tryCompare(confirmation, "visible", false)
            const colour = data.replaced ? "blue" : "red"
            compare(String(UiTestHelper.pixel(UiTestHelper.readImage(file), 1, 1)), String(Qt.color(colour)))
            if (data.replaced) {
                compare(outcomes, ["saved"])
            } else {
                compare(outcomes, [])
                tryCompare(dialog, "visible", true)
                dialog.reject()
                compare(outcomes, [ImageSaver.NoFileChosen])
            }

            const free = UiTestHelper.scratchFile("新的图片 " + data.tag + ".png")
            dialog.image = UiTestHelper.filledImage(4, 4, "green")
            dialog.selectedFile = free
            dialog.accepted()
            compare(outcomes[outcomes.length - 1], "saved")
            verify(!confirmation.visible)
            compare(String(UiTestHelper.pixel(UiTestHelper.readImage(free), 1, 1)), String(Qt.color("green")))
        }

        // The dialog opens with the keys in the name, its stem selected, and Return there saves
        // under that name: in Qt's own dialog Return opened the folder in its list, emptying it.
        function test_saveDialogOpensAtTheNameAndReturnSaves() {
            const dialog = createTemporaryObject(saveDialog, root)
            const outcomes = []
            dialog.finished.connect((saved, code) => outcomes.push(saved ? "saved" : code))
            dialog.currentFolder = String(UiTestHelper.scratchFile("x")).replace(/\/x$/, "")
            dialog.saveImage(UiTestHelper.filledImage(4, 4, "blue"), "回车保存")
            tryCompare(dialog, "visible", true)
            const field = findChild(root.Overlay.overlay, "fileNameTextField")
            verify(field)
            tryVerify(() => field.activeFocus)
            compare(field.text, "回车保存.png")
            compare(field.selectedText, "回车保存")
            keyClick(Qt.Key_Return)
            tryCompare(outcomes, "length", 1)
            compare(outcomes, ["saved"])
            const file = decodeURIComponent(String(dialog.selectedFile))
            verify(file.endsWith("/回车保存.png"), file)
            compare(String(UiTestHelper.pixel(UiTestHelper.readImage(dialog.selectedFile), 1, 1)), String(Qt.color("blue")))
        }

        function test_saveWithoutImage() {
            const dialog = createTemporaryObject(saveDialog, root)
            let outcome = -1
            dialog.finished.connect((saved, code) => outcome = saved ? 99 : code)
            dialog.saveImage(null, "对话")
            compare(outcome, ImageSaver.NoImage)
            verify(decodeURIComponent(String(dialog.selectedFile)).endsWith("/对话.png"), String(dialog.selectedFile))
        }
    }
}
