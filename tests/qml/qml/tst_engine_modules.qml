import QtQuick
import QtTest
import Quillora.Foundation
import Quillora.Store
import Quillora.Bots
import Quillora.Chat
import Quillora.EngineTest

// Each engine module imports, its types are made from QML and its singletons read, with no
// QML warning on the way.
TestCase {
    id: testCase
    name: "EngineModules"

    Component { id: botList; BotListModel { listKey: "conversaion" } }
    Component { id: groupList; BotGroupListModel {} }
    Component { id: pairList; ChatPairListModel {} }
    Component { id: wordList; CommonWordListModel {} }
    Component { id: catalogue; CatalogueListModel {} }
    Component {
        id: settingsSpy
        SignalSpy { target: AppSettings; signalName: "apiMaxTokensChanged" }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function test_settings_are_typed_properties() {
        compare(AppSettings.apiTemperature, 0.6)
        compare(AppSettings.apiMaxTokens, 1024)
        compare(AppSettings.apiStreamMode, true)
        compare(AppSettings.defaultGPTModelName, "gpt-3.5-turbo")
        compare(AppSettings.defaultStops, ["<|im_end|>", "\n\n\n"])
        compare(AppSettings.openaiAppOrg, "")
        compare(AppSettings.hasOpenAiApiKey, false)
        verify(AppSettings.apiTemperature === Fixtures.storedSetting("api_temperature"))
    }

    function test_settings_write_through_and_notify() {
        const spy = createTemporaryObject(settingsSpy, testCase)
        AppSettings.apiMaxTokens = 2048
        tryCompare(spy, "count", 1)
        compare(AppSettings.apiMaxTokens, 2048)
        compare(Fixtures.storedSetting("api_maxTokens"), 2048)

        // An optional key: a text stores it, an empty text removes it.
        AppSettings.openaiAppOrg = "org-1"
        compare(Fixtures.storedSetting("openaiAppOrg"), "org-1")
        AppSettings.openaiAppOrg = ""
        compare(Fixtures.storedSetting("openaiAppOrg"), undefined)
        AppSettings.apiMaxTokens = 1024
    }

    function test_global_keys_are_the_shared_instance() {
        compare(GlobalKeys.showSettings, false)
        compare(GlobalKeys.presentedMarkdown, "")
        GlobalKeys.showSettings = true
        verify(Fixtures.showSettingsInCpp())
        const before = GlobalKeys.shakeAttempts
        GlobalKeys.addShakeAttempt()
        compare(GlobalKeys.shakeAttempts, before + 1)
        GlobalKeys.showSettings = false
    }

    function test_environment() {
        compare(Environment.buildMode, Environment.Release)
        compare(Environment.isToB, false)
        compare(Environment.liveChatMode, false)
        compare(Environment.galleryAppsCount, 0)
        verify(Qt.colorEqual(Environment.themeColor, Qt.rgba(1, 215 / 255, 0, 1)))
        compare(typeof Environment.appName, "string")
    }

    function test_store_lists() {
        const botId = Fixtures.storeBotWithRows()
        verify(botId !== "")
        const bots = createTemporaryObject(botList, testCase)
        tryVerify(() => bots.count >= 1)
        const groups = createTemporaryObject(groupList, testCase)
        verify(groups.count >= 0)
        const pairs = createTemporaryObject(pairList, testCase, { botId: botId })
        tryCompare(pairs, "count", 1)
        const words = createTemporaryObject(wordList, testCase, { botId: botId })
        tryCompare(words, "count", 1)
        compare(words.botId, botId)
    }

    function test_catalogues() {
        const gallery = createTemporaryObject(catalogue, testCase)
        compare(gallery.kind, CatalogueListModel.Gallery)
        compare(gallery.loading, false)
        const robots = createTemporaryObject(catalogue, testCase, { kind: CatalogueListModel.Robots })
        compare(robots.kind, CatalogueListModel.Robots)
        verify(robots.rowCount() > 0)
    }

    function test_conversation_engine() {
        const engine = Fixtures.conversation("你好")
        compare(engine.title, "对话")
        compare(engine.busy, false)
        compare(engine.messages.count, 1)
        engine.inputMessage = "再见"
        compare(engine.inputMessage, "再见")
        // The bar is the same state as the engine's input properties.
        compare(engine.input.text, "再见")
        compare(engine.input.busy, false)
        compare(engine.input.uploadProgress, undefined)
        engine.input.text = "早"
        compare(engine.inputMessage, "早")

        const row = engine.messages.get(0)
        compare(row.sendText, "你好")
        compare(row.isInteractingWithChatGPT, false)
        compare(row.returnSuccess, undefined)
        compare(row.modelName, "")
        compare(engine.messages.get(5).sendText, "")
    }
}
