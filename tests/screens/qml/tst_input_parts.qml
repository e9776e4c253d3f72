import QtQuick
import QtTest
import Quillora.Foundation
import Quillora.Screens
import Quillora.ScreensTest

// The input bar's badge and trailing control over a conversation of the test store, and the
// upload layer over a stand-in engine.
Item {
    id: root
    width: 800
    height: 600

    readonly property string png: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="

    // What the bar and the layer read of an engine.
    component StandIn: QtObject {
        property string inputMessage: ""
        property var inputImageURLs: []
        property var uploadImageProgress: undefined
        property bool liveChatMode: false
        property bool isLastMessageStreaming: false
        property int stops: 0
        function stop() { stops += 1 }
        function submitInput() {}
    }
    Component { id: engineComponent; StandIn {} }
    Component { id: pageComponent; ConversationPage {} }
    Component {
        id: barComponent
        InputToolbarView { width: 800; height: 60 }
    }
    Component {
        id: overlayComponent
        UploadOverlay { anchors.fill: parent }
    }

    TestCase {
        name: "InputParts"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            Fixture.sendNowhere()
        }

        function named(item, name, found) {
            found = found || []
            if (item.objectName === name)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                named(item.children[i], name, found)
            return found
        }
        function shown(item, name) {
            return named(item, name).filter(i => {
                for (let p = i; p; p = p.parent)
                    if (!p.visible)
                        return false
                return true
            })
        }
        // A stored conversation's page (its model the one that takes pictures when `images`),
        // its engine given the fields of `vm`; `streaming` sends one message to an answer that
        // never ends.
        function bar(props) {
            const page = createTemporaryObject(pageComponent, root, { botId: Fixture.storeBot({}) })
            verify(page.hasBot)
            if (props.images)
                page.selectModel("gpt-4-vision")
            compare(page.acceptsImages, !!props.images)
            const vm = page.viewModel
            const fields = props.vm || {}
            for (const key in fields)
                vm[key] = fields[key]
            if (props.streaming) {
                verify(Fixture.serveAnswer([], 0, false))
                vm.submitInput()
                tryCompare(vm, "isLastMessageStreaming", true)
            }
            return createTemporaryObject(barComponent, root, { page: page, imageurl: props.imageurl || "" })
        }

        function test_badge_data() {
            return [
                { tag: "the logo", imageurl: "quillora_icon", shown: ["logo"] },
                // Refused at once on this machine (nothing listens on port 9).
                { tag: "a secure web picture", imageurl: "https://127.0.0.1:9/me.png", shown: ["picture"] },
                { tag: "no picture", imageurl: "", shown: [] },
                { tag: "a file-transfer address", imageurl: "ftp://example.invalid/me.png", shown: [] },
                { tag: "plain http is not fetched", imageurl: "http://avatar.example.invalid/me.png", shown: [] },
            ]
        }
        function test_badge(data) {
            const view = bar({ imageurl: data.imageurl })
            const kinds = ["logo", "picture", "liveSpeech"].filter(n => shown(view, n).length > 0)
            compare(kinds, data.shown)
            // The picture's failure comes within this test, not in a later one.
            const pictures = shown(view, "picture")
            if (pictures.length > 0) {
                ignoreWarning(/Connection refused/)
                tryCompare(pictures[0], "status", Image.Error)
            }
        }

        function test_liveChatHidesSendAndStop() {
            const view = bar({ imageurl: "quillora_icon", vm: { liveChatMode: true } })
            compare(shown(view, "liveSpeech").length, 1)
            compare(shown(view, "logo").length, 0)
            compare(shown(view, "sendButton").length, 0)
            compare(shown(view, "stopButton").length, 0)
        }

        function test_trailingControl_data() {
            return [
                { tag: "blanks: send disabled", vm: { inputMessage: "  \n" }, send: true, enabled: false },
                { tag: "a character: send enabled", vm: { inputMessage: " x\n" }, send: true, enabled: true },
                { tag: "streaming: stop", vm: { inputMessage: "x" }, streaming: true, send: false },
            ]
        }
        function test_trailingControl(data) {
            const view = bar({ vm: data.vm, streaming: data.streaming })
            compare(shown(view, "sendButton").length, data.send ? 1 : 0)
            compare(shown(view, "stopButton").length, data.send ? 0 : 1)
            if (data.send) {
                compare(shown(view, "sendButton")[0].enabled, data.enabled)
            } else {
                mouseClick(shown(view, "stopButton")[0])
                tryCompare(view.vm, "isLastMessageStreaming", false)
            }
        }

        function test_attachmentControl() {
            const plain = bar({})
            compare(shown(plain, "attachButton").length, 0)
            const vision = bar({ images: true })
            compare(shown(vision, "attachButton").length, 1)
            compare(shown(vision, "attachedThumbnail").length, 0)
            vision.vm.inputImageURLs = [root.png]
            compare(shown(vision, "attachedThumbnail").length, 1)
        }

        function test_uploadLayer() {
            const vm = createTemporaryObject(engineComponent, root)
            const layer = createTemporaryObject(overlayComponent, root, { vm: vm })
            verify(!layer.visible)
            vm.inputImageURLs = [root.png.replace("data:image/png", "DATA:IMAGE/PNG")]
            vm.uploadImageProgress = 0
            verify(layer.visible)
            const preview = named(layer, "pendingImage")[0]
            tryCompare(preview, "status", Image.Ready)
            vm.uploadImageProgress = 0.75
            compare(named(layer, "uploadProgress")[0].value, 0.75)
            // The done part is the bright one and as long as the progress says.
            const bar = named(layer, "uploadProgress")[0]
            const done = named(layer, "uploadDone")[0]
            const track = named(layer, "uploadTrack")[0]
            fuzzyCompare(done.width, bar.availableWidth * 0.75, 1)
            verify(Qt.color(done.color).hslLightness > Qt.color(track.color).hslLightness * Qt.color(track.color).a + 0.5)
            vm.uploadImageProgress = undefined
            verify(!layer.visible)
        }
    }
}
