import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Foundation
import Quillora.Window
import Quillora.WindowTest

// The settings sheet: every control writes its key at once, the key goes to the secret store.
Item {
    id: host
    width: 1000
    height: 940

    TestCase {
        id: testCase
        name: "SettingsView"
        when: windowShown
        width: 1000
        height: 940

        Component {
            id: viewComponent
            SettingsView { width: 640; height: 900 }
        }

        function init() {
            failOnWarning(/.*/)
            WindowTest.resetSettings()
            GlobalKeys.showSettings = true
        }

        function makeView(properties) {
            const view = createTemporaryObject(viewComponent, host, properties || {})
            verify(view)
            waitForRendering(view)
            return view
        }

        // Scrolls the sheet so that the item is on screen.
        function scrollTo(item) {
            const flick = findChild(item.Window.contentItem, "settingsScroll").contentItem
            const y = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 100, flick.contentHeight - flick.height))
            waitForRendering(flick)
        }

        // Presses the track at one end (0 left, 1 right), as a user would.
        function moveSlider(slider, end) {
            scrollTo(slider)
            const x = end === 0 ? 1 : slider.width - 1
            mousePress(slider, x, slider.height / 2)
            mouseRelease(slider, x, slider.height / 2)
        }

        function test_defaults_are_shown_and_opening_writes_nothing() {
            const before = WindowTest.settingsFileText()
            const view = makeView()
            compare(findChild(findChild(view, "temperatureRow"), "sliderValue").text, "0.60")
            compare(findChild(findChild(view, "maxTokensRow"), "sliderValue").text, "1024")
            compare(findChild(findChild(view, "presencePenaltyRow"), "sliderValue").text, "0.00")
            const maxTokens = findChild(view, "slider_maxTokens")
            compare(maxTokens.from, 256)
            compare(maxTokens.to, 4096)
            compare(findChild(view, "apiKeyField").echoMode, TextInput.Password)
            compare(findChild(view, "apiKeyField").text, "")
            // This build names no relay host: it starts in own-key mode.
            compare(findChild(view, "relaySwitch").checked, false)
            compare(findChild(view, "streamSwitch").checked, true)
            compare(findChild(view, "modelPicker").currentText, "gpt-3.5-turbo")
            compare(WindowTest.settingsFileText(), before)
        }

        function test_key_goes_to_the_secret_store_never_to_the_settings_file() {
            const view = makeView()
            const field = findChild(view, "apiKeyField")
            mouseClick(field)
            keySequence("s")
            keySequence("k")
            compare(WindowTest.apiKey(), "sk")
            compare(AppSettings.hasOpenAiApiKey, true)
            verify(WindowTest.settingsFileText().indexOf("sk") < 0)
            verify(WindowTest.settingsFileText().indexOf("open_ai_api_key") < 0)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            compare(AppSettings.hasOpenAiApiKey, false)
        }

        function test_each_control_writes_its_key_at_once() {
            const view = makeView()
            const relay = findChild(view, "relaySwitch")
            mouseClick(relay)
            compare(WindowTest.storedValue("use_azure_api"), true)
            mouseClick(relay)
            compare(WindowTest.storedValue("use_azure_api"), false)

            mouseClick(findChild(view, "streamSwitch"))
            compare(WindowTest.storedValue("api_stream_mode"), false)

            const host = findChild(view, "customHostField")
            mouseClick(host)
            keySequence("a")
            compare(WindowTest.storedValue("customHost"), "a")
            keyClick(Qt.Key_Backspace)
            // An emptied field stores the empty text.
            compare(WindowTest.storedValue("customHost"), "")

            const org = findChild(view, "organizationField")
            mouseClick(org)
            keySequence("o")
            compare(WindowTest.storedValue("openaiAppOrg"), "o")

            const picker = findChild(view, "modelPicker")
            picker.currentIndex = 2
            picker.activated(2)
            compare(WindowTest.storedValue("defaultGPTModelName"), "gpt-4")

            moveSlider(findChild(view, "slider_temperature"), 1)
            compare(WindowTest.storedValue("api_temperature"), 1)
            moveSlider(findChild(view, "slider_maxTokens"), 0)
            compare(WindowTest.storedValue("api_maxTokens"), 256)
        }

        function test_presence_penalty_left_end_stores_minus_two() {
            const view = makeView()
            moveSlider(findChild(view, "slider_presencePenalty"), 0)
            compare(WindowTest.storedValue("presencePenalty"), -2)
            compare(AppSettings.presencePenalty, -2.0)
            compare(findChild(findChild(view, "presencePenaltyRow"), "sliderValue").text, "-2.00")
        }

        function test_model_list_with_server_extras_without_duplicates() {
            WindowTest.setExtraSetting(4096, ["gpt-4", "claude-x", "yi-34b"])
            const view = makeView()
            compare(view.screen.modelNames, ["gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k",
                                              "gpt-4-vision", "claude-x", "yi-34b"])
            WindowTest.setExtraSetting(4096, [])
            const plain = makeView()
            compare(plain.screen.modelNames, ["gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k",
                                               "gpt-4-vision"])
        }

        function test_limit_below_256_keeps_a_usable_range() {
            WindowTest.setExtraSetting(100, [])
            const view = makeView()
            const slider = findChild(view, "slider_maxTokens")
            compare(slider.from, 256)
            compare(slider.to, 256)
        }

        // Tab reaches the controls below the fold and scrolls each into view; Shift+Tab walks
        // back up to the key field the same way.
        function test_tab_shows_the_control_it_reaches() {
            const view = makeView({ height: 500 })
            const flick = findChild(view, "settingsScroll").contentItem
            const order = ["apiKeyField", "relaySwitch", "customHostField", "organizationField", "streamSwitch",
                           "modelPicker", "slider_temperature", "slider_maxTokens", "slider_presencePenalty"]
            const shows = name => {
                const item = findChild(view, name)
                verify(item.activeFocus, name + " has the focus")
                const y = item.mapToItem(flick, 0, 0).y
                verify(y >= 0 && y + item.height <= flick.height, name + " is on screen")
            }
            mouseClick(findChild(view, order[0]))
            for (let i = 1; i < order.length; ++i) {
                keyClick(Qt.Key_Tab)
                shows(order[i])
            }
            verify(flick.contentY > 0)
            for (let i = order.length - 2; i >= 0; --i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                shows(order[i])
            }
        }

        function test_cancel_closes_and_reopening_shows_the_stored_values() {
            let view = makeView()
            moveSlider(findChild(view, "slider_temperature"), 0)
            mouseClick(findChild(view, "cancelButton"))
            compare(GlobalKeys.showSettings, false)
            view.destroy()
            GlobalKeys.showSettings = true
            view = makeView()
            compare(findChild(findChild(view, "temperatureRow"), "sliderValue").text, "0.00")
        }
    }
}
