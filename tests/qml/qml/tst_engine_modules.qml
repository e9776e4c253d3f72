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

    function test_view_environment() {
        compare(ViewEnvironment.buildMode, ViewEnvironment.Release)
        compare(ViewEnvironment.isToB, false)
        compare(ViewEnvironment.liveChatMode, false)
        compare(ViewEnvironment.galleryAppsCount, 0)
        verify(Qt.colorEqual(ViewEnvironment.themeColor, Qt.rgba(1, 215 / 255, 0, 1)))
        compare(typeof ViewEnvironment.appName, "string")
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

    function test_bot_files() {
        compare(BotFiles.suffix, "gpt")
        compare(BotFiles.mimeType, "application/x-quillora-gpt")
        compare(BotFiles.fileName("助手"), "助手.gpt")
        compare(BotFiles.fileName("a/b"), "a_b.gpt")
        compare(BotFiles.fileName(""), "未命名.gpt")

        const botId = Fixtures.storeBotWithRows()
        const folder = Fixtures.exportFolder()
        const written = BotFiles.exportBot(botId, folder)
        compare(written.error, "")
        verify(written.ok)
        compare(written.filePath, folder.toString().replace("file://", "") + "/助手.gpt")

        // The file comes back as a new bot of the list it is imported into.
        const imported = BotFiles.importFile(Fixtures.fileUrl(written.filePath), "templet")
        compare(imported.error, "")
        verify(imported.ok)
        verify(imported.botId !== "" && imported.botId !== botId)
        const copy = BotFiles.exportBot(imported.botId, folder)
        verify(copy.ok)
    }

    function test_bot_file_failures_say_why() {
        ignoreWarning("can't get task by no-such-bot") // the store's own log line
        const missing = BotFiles.exportBot("no-such-bot", Fixtures.exportFolder())
        verify(!missing.ok)
        verify(missing.error !== "")
        const remote = BotFiles.importFile("https://example.com/bot.gpt", "conversaion")
        verify(!remote.ok)
        compare(remote.error, "无法读取文件")
        compare(remote.botId, "")
    }

    function test_default_requests_per_type() {
        compare(RequestDefaults.modelNames("chatgpt"),
                ["gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k", "gpt-4-vision"])
        compare(RequestDefaults.modelNames("completions").length, 10)
        compare(RequestDefaults.defaultModelName("chatgpt"), "gpt-3.5-turbo")
        // The settings' chat model is no completion model: the type keeps its own default.
        compare(RequestDefaults.defaultModelName("completions"), "text-davinci-003")

        const stored = JSON.parse(RequestDefaults.storedRequest("chatgpt"))
        compare(stored.method, "POST")
        compare(stored.path, "/v1/chat/completions")
        const body = JSON.parse(stored.bodyData)
        compare(body.model, "gpt-3.5-turbo")
        compare(body.stream, AppSettings.apiStreamMode)
        compare(body.temperature, AppSettings.apiTemperature)

        verify(RequestDefaults.initialBasePrompt("chatgpt").indexOf("Current date: ") > 0)
        verify(RequestDefaults.initialBasePrompt("completions").indexOf("User: Hello\n") > 0)

        // Types without a request, and texts that name no type, have nothing.
        for (const type of ["images", "Chatgpt", ""]) {
            compare(RequestDefaults.modelNames(type), [], type)
            compare(RequestDefaults.defaultModelName(type), "", type)
            compare(RequestDefaults.storedRequest(type), "", type)
            compare(RequestDefaults.initialBasePrompt(type), "", type)
        }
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
