import QtQuick
import QtQuick.Controls
import QtTest
import "finder.js" as Finder
import Quillora.Foundation
import Quillora.Screens
import Quillora.LibraryTest

// The bot editor sheet over a stored conversation: rows and controls of the body, the model
// picker and the token range, what opening, "取消" and Escape leave alone, the phrase and
// context-message saves by id, the bad-value block, a refused save, and round trips through
// the store that the open conversation uses at once.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: screenComponent
        ChatListView { anchors.fill: parent }
    }

    TestCase {
        name: "BotEditView"
        when: windowShown

        property var screen
        property var sheet
        property string botId

        function init() {
            failOnWarning(/.*/)
            GlobalKeys.showBotEditing = false
            Library.setDark(false)
        }
        function cleanup() {
            GlobalKeys.showBotEditing = false
        }

        function named(item, name) { return Finder.named(item, name) }
        function one(name, under) {
            const found = named(under || sheet, name)
            verify(found.length > 0, name)
            return found[0]
        }
        function openSheet(fields) {
            if (screen) {
                // One conversation screen at a time, as in the window.
                screen.destroy()
                screen = null
                wait(0)
            }
            botId = Library.storeBot(fields || {})
            verify(botId.length > 0)
            screen = createTemporaryObject(screenComponent, root, { botId: botId })
            verify(screen.controller.hasBot)
            return reopen()
        }
        function reopen() {
            GlobalKeys.showBotEditing = false
            GlobalKeys.showBotEditing = true
            const loader = one("botEditor", screen)
            tryVerify(() => loader.item && loader.item.opened)
            sheet = loader.item
            Library.watchModel(sheet.editor.contextMessages)
            Library.watchModel(sheet.editor.phrases)
            waitForRendering(screen)
            return sheet
        }
        // The keys of the parameter rows from top to bottom.
        function rowKeys() {
            return sheet.editor.paramKeys.filter(key => named(sheet, "param_" + key).length === 1)
                .sort((a, b) => one("param_" + a).y - one("param_" + b).y)
        }
        // Below the fold of the sheet's list: scrolled into view first.
        function click(name) {
            const flick = one("sheetContent")
            // Laid out first: a row just added or removed moves what is below it.
            waitForRendering(flick)
            const item = one(name)
            flick.contentY = Math.max(0, Math.min(item.mapToItem(flick.contentItem, 0, 0).y - 40,
                                                  flick.contentHeight - flick.height))
            waitForRendering(flick)
            mouseClick(item)
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            for (const c of text)
                keyClick(c)
        }

        function test_chat_body_rows_and_controls() {
            openSheet({ body: { topP: "1", n: "1", stop: "[\"END\"]", frequencyPenalty: "0" } })
            const keys = sheet.editor.paramKeys
            compare(keys, keys.slice().sort())
            compare(rowKeys(), keys)
            const kinds = { model: "modelPicker", stop: "editor_stop", stream: "switch_stream" }
            for (const key of keys) {
                const row = one("param_" + key)
                const control = kinds[key] || "slider_" + key
                const wanted = ["messages", "logitBias", "user"].indexOf(key) < 0
                compare(named(row, control).length, wanted ? 1 : 0, key)
            }
            verify(!one("slider_n").enabled)
            verify(one("switch_stream").enabled)
            compare(one("address_method").text, "POST")
            verify(one("address_path").text.length > 0)
        }

        function test_model_pick_sets_the_token_limit() {
            openSheet({ body: { model: "gpt-3.5-turbo" } })
            const picker = one("modelPicker")
            picker.activated(picker.model.indexOf("gpt-4-32k"))
            compare(sheet.editor.params.maxTokens, "32768")
            compare(picker.displayText, "gpt-4-32k")
            tryCompare(one("slider_maxTokens"), "to", 32768)
            compare(one("slider_maxTokens").from, 256)
        }

        function test_unknown_model() {
            openSheet({ body: { model: "my-own-model", maxTokens: "1000" } })
            const picker = one("modelPicker")
            compare(picker.currentIndex, -1)
            compare(picker.displayText, "my-own-model")
            compare(one("slider_maxTokens").to, Library.tokenRangeEnd("gpt-3.5-turbo"))
            compare(sheet.editor.params.maxTokens, "1000")
        }

        function test_opening_and_controls_write_only_on_user_action() {
            openSheet({ body: { topP: "5", temperature: "0.7" } })
            // Shown, not rewritten: the slider sits at its end, the text stays.
            compare(one("slider_topP").value, 1)
            compare(sheet.editor.params.topP, "5")
            const slider = one("slider_temperature")
            slider.value = 0.35
            compare(sheet.editor.params.temperature, "0.7")
            slider.moved()
            compare(sheet.editor.params.temperature, "0.35")
            one("switch_stream").toggle()
            one("switch_stream").toggled()
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const stored = Library.storedBot(botId).body
            compare(stored.topP, "5")
            compare(Number(stored.temperature), 0.35)
        }

        // The stop words row has an `editor` of its own; the typing must reach the sheet's. An
        // emptied field, [] and plain words are values the body takes.
        function test_typed_stop_words_are_saved_data() {
            return [
                { tag: "array", typed: "[\"STOP\"]", saved: ["STOP"] },
                { tag: "plain words", typed: "bye now", saved: ["bye now"] },
                { tag: "empty array", typed: "[]", saved: [] },
                { tag: "emptied", typed: "", saved: [] },
            ]
        }
        function test_typed_stop_words_are_saved(data) {
            openSheet({ body: { stop: "[\"END\"]" } })
            const field = one("editor_stop")
            field.editor.forceActiveFocus()
            field.editor.selectAll()
            keyClick(Qt.Key_Delete)
            if (data.typed.length > 0)
                typeInto(field.editor, data.typed)
            compare(sheet.editor.params.stop, data.typed)
            verify(one("saveButton").enabled)
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const stop = Library.storedBot(botId).body.stop
            compare(stop === undefined ? [] : JSON.parse(stop), data.saved)
        }

        function test_cancel_and_escape_change_nothing() {
            openSheet({ phrases: [{ displayName: "翻译", content: "请翻译：" }] })
            const before = Library.storedBot(botId)
            one("slider_temperature").value = 0.1
            one("slider_temperature").moved()
            click("addPhrase")
            keyClick(Qt.Key_Escape)
            wait(50)
            verify(sheet.opened)
            verify(GlobalKeys.showBotEditing)
            mouseClick(one("cancelButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            compare(Library.storedBot(botId), before)
            compare(screen.controller.phrases.count, 1)
        }

        // The sheet opens with the keys at its first text field, never on the conversation under
        // it, and Tab walks its own controls.
        function test_opens_with_the_keys_in_the_sheet() {
            openSheet({})
            // Opened again over a conversation screen that has settled, its editor holding the keys.
            GlobalKeys.showBotEditing = false
            tryVerify(() => screen.inputBar.editor.activeFocus)
            reopen()
            const inSheet = item => {
                for (let at = item; at; at = at.parent) {
                    if (at === sheet.contentItem)
                        return true
                }
                return false
            }
            tryVerify(() => inSheet(sheet.contentItem.Window.activeFocusItem))
            const first = sheet.contentItem.Window.activeFocusItem
            verify(first.cursorPosition !== undefined && !first.readOnly, String(first))
            verify(!screen.inputBar.editor.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(inSheet(sheet.contentItem.Window.activeFocusItem))
        }

        // "保存" and "取消" with the keys take Return and Enter as Space.
        function test_header_buttons_take_return_and_enter_data() {
            return [
                { tag: "save, Return", button: "saveButton", key: Qt.Key_Return, saved: true },
                { tag: "save, Enter", button: "saveButton", key: Qt.Key_Enter, saved: true },
                { tag: "cancel, Return", button: "cancelButton", key: Qt.Key_Return, saved: false },
                { tag: "cancel, Enter", button: "cancelButton", key: Qt.Key_Enter, saved: false },
            ]
        }
        function test_header_buttons_take_return_and_enter(data) {
            openSheet({ body: { temperature: "0.7" } })
            one("slider_temperature").value = 0.35
            one("slider_temperature").moved()
            const button = one(data.button)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.activeFocus)
            // The keyboard user sees which button has the keys.
            verify(one("focusMark", button).visible)
            keyClick(data.key)
            tryCompare(GlobalKeys, "showBotEditing", false)
            compare(Number(Library.storedBot(botId).body.temperature), data.saved ? 0.35 : 0.7)
        }

        function test_titled_phrase_is_saved_untitled_one_dropped() {
            openSheet({ phrases: [{ displayName: "旧", content: "旧内容" }] })
            one("phraseRow_0").forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(sheet.editor.phrases.count, 0)
            click("addPhrase")
            // Two clicks in a row would be one double click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 20)
            click("addPhrase")
            waitForRendering(sheet.contentItem)
            typeInto(named(sheet, "phraseTitle")[0], "A")
            typeInto(named(sheet, "phraseContent")[1].editor, "b")
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const phrases = Library.storedBot(botId).phrases
            compare(phrases.length, 1)
            compare(phrases[0].displayName, "A")
            compare(phrases[0].content, "")
            // The open conversation's strip follows at once.
            compare(screen.controller.phrases.count, 1)
            compare(screen.controller.phrases.data(screen.controller.phrases.index(0, 0), PhraseListModel.DisplayNameRole), "A")
        }

        function test_deletes_one_of_two_phrases_sharing_a_timestamp() {
            openSheet({ phrases: [{ displayName: "甲", content: "1" }, { displayName: "乙", content: "2" }] })
            const ids = Library.storedBot(botId).phrases.map(p => p.id)
            one("phraseRow_0").forceActiveFocus()
            keyClick(Qt.Key_Delete)
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const phrases = Library.storedBot(botId).phrases
            compare(phrases.map(p => p.displayName), ["乙"])
            compare(phrases[0].id, ids[1])
        }

        function test_image_part_kept_through_a_save() {
            openSheet({ messages: [{ role: "system", text: "基础" },
                                   { role: "user", text: "看图", image: "https://127.0.0.1/a.png" }] })
            const editor = named(one("contextSection"), "contextEditor")[1]
            editor.editor.forceActiveFocus()
            editor.editor.cursorPosition = editor.editor.length
            keyClick("!")
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const messages = JSON.parse(Library.storedBot(botId).basePrompt)
            compare(messages.length, 2)
            compare(messages[1].content.length, 2)
            compare(messages[1].content[0].text, "看图!")
            compare(messages[1].content[1].image_url.url, "https://127.0.0.1/a.png")
        }

        function test_bad_value_blocks_the_save() {
            openSheet()
            sheet.editor.setParam("not a number", "temperature")
            verify(!one("saveButton").enabled)
            compare(one("blockText").text, "有参数无法使用，请改回后再保存")
            sheet.editor.setParam("0.5", "temperature")
            verify(one("saveButton").enabled)
            compare(named(sheet, "blockText").length, 0)
        }

        function test_refused_save_keeps_the_sheet_and_shows_the_store_text() {
            openSheet()
            one("slider_temperature").value = 0.2
            one("slider_temperature").moved()
            verify(Library.deleteStored(botId))
            ignoreWarning(/can't get task by/)
            mouseClick(one("saveButton"))
            verify(GlobalKeys.showBotEditing)
            verify(sheet.opened)
            verify(one("errorText").text.length > 0)
            compare(sheet.editor.params.temperature, "0.2")
        }

        function test_round_trip_through_the_store() {
            openSheet({ body: { model: "gpt-3.5-turbo", stop: "[\"END\"]" },
                        messages: [{ role: "system", text: "基础" },
                                   { role: "user", text: "图", image: "https://127.0.0.1/b.png" }],
                        phrases: [{ displayName: "甲", content: "1" }, { displayName: "乙", content: "2" }] })
            const picker = one("modelPicker")
            picker.activated(picker.model.indexOf("gpt-4"))
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            // The conversation sends with the new model at once.
            compare(screen.controller.modelName, "gpt-4")
            const stored = Library.storedBot(botId)
            reopen()
            compare(sheet.editor.params, stored.body)
            compare(Library.storedBot(botId).basePrompt, stored.basePrompt)
            mouseClick(one("saveButton"))
            tryCompare(GlobalKeys, "showBotEditing", false)
            const again = Library.storedBot(botId)
            compare(again.body, stored.body)
            compare(again.basePrompt, stored.basePrompt)
            compare(again.phrases.map(p => p.id), stored.phrases.map(p => p.id))
            compare(again.phrases.map(p => p.displayName), ["甲", "乙"])
        }

        function test_completion_bot_keeps_its_plain_prompt() {
            openSheet({ apiType: "completions", basePrompt: "你是助手\n请简短回答" })
            compare(named(one("contextSection"), "roleLabel").map(l => l.text), ["SYSTEM"])
            compare(named(one("contextSection"), "contextEditor")[0].text, "你是助手\n请简短回答")
            verify(one("modelPicker").model.indexOf("text-davinci-003") === 0)
            for (let i = 0; i < 2; ++i) {
                mouseClick(one("saveButton"))
                tryCompare(GlobalKeys, "showBotEditing", false)
                compare(Library.storedBot(botId).basePrompt, "你是助手\n请简短回答")
                reopen()
            }
        }

        function test_screenshots() {
            for (const dark of [false, true]) {
                Library.setDark(dark)
                openSheet({ title: "英语考官", body: { model: "gpt-4", stop: "[\"END\"]" },
                            messages: [{ role: "system", text: "我希望你充当一个专业的雅思考官。" },
                                       { role: "user", text: "用英语出一个口语题" }],
                            phrases: [{ displayName: "出题", content: "请出一道雅思口语题" }] })
                verify(Library.saveWindow(screen, "bot-editor-chat"))
                const flick = one("sheetContent")
                flick.contentY = one("phraseSection").mapToItem(flick.contentItem, 0, 0).y - 8
                waitForRendering(screen)
                verify(Library.saveWindow(screen, "bot-editor-chat-parameters"))
                openSheet({ apiType: "completions", title: "续写", basePrompt: "续写下面的故事：" })
                verify(Library.saveWindow(screen, "bot-editor-completions"))
            }
        }
    }
}
