import QtQuick
import QtQuick.Window
import QtTest
import Quillora.Foundation
import Quillora.Screens
import Quillora.ScreensTest
import Quillora.Ui
import Quillora.Window

// The whole conversation screen over stored bots: the empty state, the input bar's Return
// rules, the phrase strip's first-use gate, the model and context bar, select mode with
// "作为 Prompts", and the export's messages.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: screenComponent
        ChatListView { anchors.fill: parent }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "ConversationScreen"
        when: windowShown

        property var screen
        property var notices

        function init() {
            failOnWarning(/.*/)
            root.Window.window.requestActivate()
            tryCompare(root.Window.window, "active", true)
            Fixture.setFirstUseDone(true)
            Fixture.sendNowhere()
            Fixture.setApiKey("")
            GlobalKeys.showBotEditing = false
        }
        function cleanup() {
            if (screen && screen.vm)
                tryCompare(screen.vm, "busy", false)
        }

        function open(fields) {
            const id = Fixture.storeBot(fields || {})
            verify(id.length > 0)
            screen = createTemporaryObject(screenComponent, root, { botId: id })
            verify(screen.controller.hasBot)
            notices = createTemporaryObject(spyComponent, root, { target: screen.controller, signalName: "noticeShown" })
            waitForRendering(screen)
            return id
        }
        // Every object below item with this name: visual children, other data, popup contents.
        function named(item, name, found, seen) {
            found = found || []
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            for (const list of [item.children, item.data, item.contentData, item.flickableData]) {
                if (!list)
                    continue
                for (let i = 0; i < list.length; ++i)
                    named(list[i], name, found, seen)
            }
            return found
        }
        function one(name) {
            const found = named(screen, name)
            verify(found.length > 0, name)
            return found[0]
        }
        function noticeTexts() {
            const out = []
            for (let i = 0; i < notices.count; ++i)
                out.push(notices.signalArguments[i][0])
            return out
        }
        function row(i) {
            screen.list.forceLayout()
            const item = screen.list.itemAtIndex(i)
            verify(item, "row " + i)
            return item
        }
        function typeIn(text) {
            const editor = screen.inputBar.editor
            editor.forceActiveFocus()
            editor.text = text
            editor.cursorPosition = editor.length
        }

        function test_emptyState_data() {
            return [
                { tag: "no greeting", fields: {}, hint: "暂无内容" },
            ]
        }
        function test_emptyState(data) {
            open(data.fields)
            verify(one("emptyState").visible)
            compare(one("emptyStateHint").text, data.hint)
            verify(!one("phraseStrip").visible)
        }

        function test_theWindowsChatPageShowsItsConversation() {
            const id = Fixture.storeBot({ title: "窗口里的对话", pairs: [{ user: "问", gpt: "答" }] })
            screen = createTemporaryObject(screenComponent, root, { page: Pages.chatlist(id) })
            verify(screen.controller.hasBot)
            compare(screen.botId, id)
            compare(screen.controller.title, "窗口里的对话")
            compare(screen.list.count, 1)
            compare(root.Window.window.title, "窗口里的对话")
            screen.controller.rename("新名字")
            compare(root.Window.window.title, "新名字")
            // A page without a bot shows the empty placeholder.
            screen.page = Pages.mine()
            verify(!screen.controller.hasBot)
            verify(one("emptyState").visible)
            compare(one("emptyStateHint").text, "暂无内容")
        }

        function test_rowsHideTheEmptyState() {
            open({ pairs: [{ user: "问", gpt: "答" }] })
            verify(!one("emptyState").visible)
            compare(screen.list.count, 1)
        }

        // A reopened conversation marks its answers as they were marked when they came.
        function test_restoredRowsKeepTheirMarks() {
            open({ pairs: [{ user: "问1", gpt: "答1" },
                           { user: "问2", gpt: "部分", success: false, error: "回复取消" },
                           { user: "问3", gpt: "出错了", success: false }] })
            const marks = [0, 1, 2].map(i => named(row(i), "statusMark").filter(m => m.visible).map(m => m.text))
            compare(marks, [["✓"], ["✕"], ["✕"]])
        }

        function test_longConversationOpensAtItsEndWithFewRows() {
            const pairs = []
            for (let i = 0; i < 200; ++i)
                pairs.push({ user: "问" + i, gpt: "答" + i })
            open({ pairs: pairs })
            compare(screen.list.count, 200)
            verify(screen.list.atYEnd)
            verify(screen.list.contentItem.children.length < 30, "rows made: " + screen.list.contentItem.children.length)
        }

        // Rows scrolled out are given to the rows scrolled in: each shows its own exchange,
        // whether it carries parsed content (made here) or only its text (from the store).
        function test_reusedRowsShowTheirOwnExchange() {
            const pairs = []
            for (let i = 0; i < 60; ++i)
                pairs.push(i % 3 === 2 ? { user: "问" + i, gpt: "错" + i, success: false } : { user: "问" + i, gpt: "答" + i })
            open({ pairs: pairs })
            typeIn("新问题")
            keyClick(Qt.Key_Return)
            tryCompare(screen.vm, "busy", false)
            compare(screen.list.count, 61)
            for (const at of [0, 31, 59, 1, 60]) {
                screen.list.positionViewAtIndex(at, ListView.Center)
                const item = row(at)
                const failed = at === 60 || at % 3 === 2
                compare(item.sendText, at === 60 ? "新问题" : "问" + at)
                const marks = named(item, "statusMark").filter(m => m.visible).map(m => m.text)
                compare(marks, [failed ? "✕" : "✓"], "row " + at)
                const answer = named(item, "answerText")[0]
                compare(answer.visible, !failed, "row " + at)
                if (!failed)
                    verify(answer.view.model.content.html.indexOf("答" + at) >= 0, answer.view.model.content.html)
                if (failed && at !== 60)
                    compare(named(item, "errorText").filter(e => e.visible).map(e => e.text), ["**Error:** 错" + at])
            }
        }

        function test_returnRules_data() {
            return [
                { tag: "Return sends", text: "你好", key: Qt.Key_Return, modifiers: Qt.NoModifier, sent: true, after: "" },
                { tag: "Enter sends", text: "你好", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, sent: true, after: "" },
                { tag: "Shift-Return sends too", text: "你好", key: Qt.Key_Return, modifiers: Qt.ShiftModifier, sent: true, after: "" },
                { tag: "Alt-Return starts a new line", text: "你好", key: Qt.Key_Return, modifiers: Qt.AltModifier, sent: false, after: "你好\n" },
                { tag: "only blanks: nothing goes", text: "  \n ", key: Qt.Key_Return, modifiers: Qt.NoModifier, sent: false, after: "  \n " },
            ]
        }
        function test_returnRules(data) {
            open({})
            typeIn(data.text)
            compare(one("sendButton").enabled, data.text.trim().length > 0)
            keyClick(data.key, data.modifiers)
            compare(screen.list.count, data.sent ? 1 : 0)
            compare(screen.vm.inputMessage, data.after)
            if (data.sent) {
                compare(screen.vm.messages.get(0).sendText, data.text)
                verify(screen.inputBar.editor.activeFocus)
            }
        }

        function test_returnWhileComposingOnlyCommits() {
            open({})
            typeIn("你")
            Fixture.compose("hao")
            verify(screen.inputBar.editor.inputMethodComposing)
            keyClick(Qt.Key_Return)
            compare(screen.list.count, 0)
            Fixture.commit("好")
            verify(!screen.inputBar.editor.inputMethodComposing)
            compare(screen.vm.inputMessage, "你好")
            keyClick(Qt.Key_Return)
            compare(screen.list.count, 1)
        }

        // Typed text replaces the editor's binding; the editor still shows what the engine
        // makes of the input.
        function test_editorFollowsTheEngine() {
            open({ phrases: [{ displayName: "翻译", content: "请翻译：" }] })
            screen.inputBar.editor.forceActiveFocus()
            Fixture.commit("你好")
            compare(screen.vm.inputMessage, "你好")
            named(screen, "phrase")[0].longPressAction()
            compare(screen.inputBar.editor.text, "你好请翻译：")
            keyClick(Qt.Key_Return)
            compare(screen.list.count, 1)
            compare(screen.vm.messages.get(0).sendText, "你好请翻译：")
            compare(screen.inputBar.editor.text, "")
        }

        function test_clicksOnTheListHideTheKeyboardOnce() {
            open({ pairs: [{ user: "问", gpt: "答" }] })
            const hidden = createTemporaryObject(spyComponent, root, { target: screen.controller, signalName: "keyboardHidden" })
            mouseClick(screen.list, screen.list.width / 2, screen.list.height - 10)
            compare(hidden.count, 1)
            mouseClick(row(0), 8, 4)
            compare(hidden.count, 2)
        }

        function test_keyboardHiddenTakesTheFocus() {
            open({ pairs: [{ user: "问", gpt: "答" }] })
            typeIn("x")
            verify(screen.inputBar.editor.activeFocus)
            mouseClick(row(0), 8, 4)
            verify(!screen.inputBar.editor.activeFocus)
        }

        function test_attachmentControlOnlyForTheVisionModel_data() {
            return [
                { tag: "gpt-4", model: "gpt-4", shown: false },
                { tag: "yi-vision", model: "yi-vision", shown: false },
                { tag: "gpt-4-vision", model: "gpt-4-vision", shown: true },
            ]
        }
        function test_attachmentControlOnlyForTheVisionModel(data) {
            open({ model: data.model })
            compare(one("attachButton").parent.visible, data.shown)
        }

        function test_phraseGateThenSendAndAppend() {
            Fixture.setFirstUseDone(false)
            open({ phrases: [{ displayName: "翻译", content: "请翻译：" }, { displayName: "总结", content: "" }] })
            verify(one("phraseStrip").visible)
            const tags = named(screen, "phrase")
            compare(tags.map(t => t.text), ["翻译", "总结"])
            mouseClick(tags[1])
            compare(noticeTexts(), ["这是你第一次尝试命令\n单击命令可快速发送，长按可加入输入框"])
            compare(screen.list.count, 0)
            verify(Fixture.firstUseDone())
            mouseClick(tags[1])
            compare(screen.list.count, 1)
            compare(screen.vm.messages.get(0).sendText, "总结")
            tryCompare(screen.vm, "busy", false)
            tags[0].longPressAction()
            compare(screen.vm.inputMessage, "请翻译：")
            mouseClick(one("editorOpener"))
            verify(GlobalKeys.showBotEditing)
        }

        // The chips and labels a tap runs are Tab stops too: each shows its ring while it
        // holds the keyboard focus, and Space or Return does what a tap does.
        function test_keysRunTheTappedChipsAndLabels_data() {
            return [
                { tag: "Return sends a phrase", stop: "phraseKey", key: Qt.Key_Return, check: "sent" },
                { tag: "Space sends a phrase", stop: "phraseKey", key: Qt.Key_Space, check: "sent" },
                { tag: "Space on 复制 copies the question", stop: "copyChipKey", key: Qt.Key_Space, check: "copied" },
                { tag: "Return on 再来一次 asks again", stop: "againChipKey", key: Qt.Key_Return, check: "again" },
                { tag: "Return on the mode label switches it", stop: "modeLabelKey", key: Qt.Key_Return, check: "mode" },
                { tag: "Space on the model label opens its menu", stop: "modelLabelKey", key: Qt.Key_Space, check: "menu" },
                { tag: "Return on 常用命令 opens the editor", stop: "editorOpenerKey", key: Qt.Key_Return, check: "editor" },
            ]
        }
        function test_keysRunTheTappedChipsAndLabels(data) {
            Fixture.setApiKey("sk-test")
            Fixture.setRelayMode(true)
            open({ phrases: [{ displayName: "翻译", content: "请翻译：" }],
                   pairs: [{ user: "问题", gpt: "这是回答" }] })
            PasteBoard.copy("")
            const editor = screen.inputBar.editor
            tryVerify(() => editor.activeFocus)
            // Reached from the editor with Tab, as a user reaches it.
            let stop = null
            for (let i = 0; i < 40 && !stop; ++i) {
                keyClick(Qt.Key_Tab)
                const item = root.Window.window.activeFocusItem
                if (item && item.objectName === data.stop)
                    stop = item
            }
            verify(stop, data.stop + " is a Tab stop")
            verify(named(stop, "keyTapMark")[0].visible, "its focus ring shows")
            compare(editor.text, "")
            keyClick(data.key)
            if (data.check === "sent") {
                compare(screen.list.count, 2)
                compare(screen.vm.messages.get(1).sendText, "请翻译：")
            } else if (data.check === "copied") {
                // The first 复制 on the Tab path is the question's.
                compare(PasteBoard.read(), "问题")
            } else if (data.check === "again") {
                compare(screen.list.count, 2)
                compare(screen.vm.messages.get(1).sendText, "问题")
            } else if (data.check === "mode") {
                compare(one("modeLabel").text, "对话模式:Key")
            } else if (data.check === "menu") {
                tryCompare(one("modelMenu"), "opened", true)
                keyClick(Qt.Key_Escape)
                tryCompare(one("modelMenu"), "visible", false)
            } else {
                verify(GlobalKeys.showBotEditing)
                GlobalKeys.showBotEditing = false
            }
            // A tap's action, not a typed key: the editor got no space.
            compare(editor.text, "")
        }

        function test_modeSwitchWithoutKey() {
            Fixture.setRelayMode(true)
            open({})
            compare(one("modeLabel").text, "对话模式:Token")
            mouseClick(one("modeLabel"))
            compare(noticeTexts(), ["您当前没有配置 API KEY，无法切换哦"])
            compare(one("modeLabel").text, "对话模式:Token")
            Fixture.setApiKey("sk-test")
            mouseClick(one("modeLabel"))
            compare(one("modeLabel").text, "对话模式:Key")
            verify(!Fixture.relayMode())
            mouseClick(one("modeLabel"))
            compare(one("modeLabel").text, "对话模式:Token")
        }

        function test_modelLabelColour_data() {
            return [
                { tag: "gpt-4 is red", model: "gpt-4", text: "模型:gpt-4", colour: "#ef3a3a" },
                { tag: "16k is violet", model: "gpt-3.5-turbo-16k", text: "模型:gpt-3.5-turbo-16k", colour: "#743ee3" },
            ]
        }
        function test_modelLabelColour(data) {
            open({ model: data.model })
            compare(one("modelLabel").text, data.text)
            compare(one("modelLabel").fill, Qt.color(data.colour))
        }

        function test_contextControls() {
            open({})
            const picker = one("countPicker")
            compare(picker.count, 11)
            compare(picker.displayText, "3条")
            screen.vm.contextNum = 0
            compare(picker.displayText, "全部")
            verify(one("contextCount").visible)
            mouseClick(one("carryContext"))
            verify(!screen.vm.accompanyWithContext)
            verify(!one("contextCount").visible)
            compare(one("carryCircle").color, Qt.color("#b4b4b4"))
            mouseClick(one("carryContext"))
            compare(screen.vm.contextNum, 0)
        }

        // A screen given its conversation later, as the one made ahead is, shows the count at
        // once; it grows in only as the user turns carrying on.
        function test_contextCountGrowsOnlyWhenTurnedOn() {
            const id = Fixture.storeBot({})
            screen = createTemporaryObject(screenComponent, root, {})
            waitForRendering(screen)
            screen.botId = id
            verify(screen.controller.hasBot)
            const count = one("contextCount")
            verify(count.visible)
            compare(count.scale, 1)
            waitForRendering(screen)
            mouseClick(one("carryContext"))
            verify(!count.visible)
            mouseClick(one("carryContext"))
            verify(count.visible)
            verify(count.scale < 1, "it grows in")
            tryCompare(count, "scale", 1)
        }

        // A conversation that carries more than the largest choice shows its own count.
        // A send without a key towards the public API keeps the message, says where the key
        // goes, and the prompt's tap opens the settings.
        function test_sendWithoutAKeyOffersTheSettings_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_sendWithoutAKeyOffersTheSettings(data) {
            Fixture.setDark(data.dark)
            Fixture.sendToThePublicApi()
            GlobalKeys.showSettings = false
            open({})
            const prompt = one("keyPrompt")
            verify(!prompt.visible)
            screen.vm.inputMessage = "你好"
            screen.vm.submitInput()
            tryVerify(() => prompt.visible)
            compare(prompt.text, "未填写 API Key，点此打开设置")
            compare(screen.vm.inputMessage, "你好")
            // It floats above the bottom bar, over none of the context bar's chips.
            const barTop = one("keyboardToolbar").mapToItem(screen, 0, 0).y
            const promptBottom = prompt.mapToItem(screen, 0, prompt.height).y
            verify(promptBottom <= barTop, promptBottom + " over the bar at " + barTop)
            waitForRendering(screen)
            grabImage(screen).save(Fixture.screenshotPath("conversation-key-prompt-" + data.tag))
            mouseClick(prompt)
            verify(GlobalKeys.showSettings)
            verify(!prompt.visible)
            // The keys are the editor's, not the hidden prompt's, for the send after the key.
            verify(one("inputEditor").editor.activeFocus)
            GlobalKeys.showSettings = false
            Fixture.setDark(false)
        }

        function test_contextCountAboveTheChoicesShowsItself() {
            open({})
            const picker = one("countPicker")
            screen.vm.contextNum = 15
            compare(picker.displayText, "15条")
            compare(picker.count, 12)
            compare(picker.currentIndex, 11)
            picker.activated(4)
            compare(screen.vm.contextNum, 4)
            compare(picker.displayText, "4条")
            compare(picker.count, 11)
        }

        function test_deleteAllAsksFirst() {
            const id = open({ pairs: [{ user: "a", gpt: "b" }, { user: "c", gpt: "d" }] })
            mouseClick(one("deleteAll"))
            const alert = one("keyboardToolbar").deleteAlert
            tryCompare(alert, "opened", true)
            compare(alert.title, "确定全部删除吗？")
            compare(screen.list.count, 2)
            named(alert.footer, "confirmDelete")[0].clicked()
            compare(screen.list.count, 0)
            compare(Fixture.storedPairs(id), 0)
        }

        // The question's two buttons share its footer's width, the destructive one first, and
        // stand in place as it opens: none slides there.
        function test_deleteAllQuestionShowsBothButtons_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_deleteAllQuestionShowsBothButtons(data) {
            Fixture.setDark(data.dark)
            open({ pairs: [{ user: "a", gpt: "b" }] })
            mouseClick(one("deleteAll"))
            const alert = one("keyboardToolbar").deleteAlert
            tryCompare(alert, "opened", true)
            const confirm = named(alert.footer, "confirmDelete")[0]
            const cancel = named(alert.footer, "cancelDelete")[0]
            compare(confirm.text, "删除")
            compare(cancel.text, "取消")
            verify(confirm.visible && cancel.visible)
            const left = confirm.mapToItem(alert.footer, 0, 0)
            const right = cancel.mapToItem(alert.footer, 0, 0)
            verify(left.x + confirm.width <= right.x, "删除 stands before 取消")
            compare(left.y, right.y)
            fuzzyCompare(confirm.width, cancel.width, 1)
            verify(left.x >= 0 && right.x + cancel.width <= alert.footer.width)
            verify(confirm.width > alert.footer.width / 3, "the buttons fill the footer")
            waitForRendering(root)
            grabImage(root.Window.window.contentItem).save(Fixture.screenshotPath("delete-all-question-" + data.tag))
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            Fixture.setDark(false)
        }

        // The question asked from the keyboard gives the keys back to its chip as it closes, so
        // Space asks again and Tab goes on from there; Qt gave them to the window's content.
        function test_deleteAllQuestionGivesTheKeysBack() {
            open({ pairs: [{ user: "a", gpt: "b" }] })
            const chip = one("deleteAll")
            const alert = one("keyboardToolbar").deleteAlert
            chip.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            tryVerify(() => chip.activeFocus)
            verify(chip.visualFocus)
            keyClick(Qt.Key_Space)
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            compare(screen.list.count, 1)
        }

        function test_ticksInOrderBecomePrompts() {
            const id = open({ pairs: [{ user: "问1", gpt: "答1" }, { user: "问2", gpt: "答2" }, { user: "问3", gpt: "答3" }] })
            screen.controller.isEditing = true
            verify(!one("exportButton").shown)
            for (const i of [2, 0, 1])
                mouseClick(row(i), 8, 4)
            compare(screen.controller.selection, [row(2).rowId, row(0).rowId, row(1).rowId])
            verify(one("exportButton").shown)
            compare(row(0).opacity, 1)
            mouseClick(one("selectionAsPrompts"))
            verify(!screen.controller.isEditing)
            const lines = JSON.parse(Fixture.basePrompt(id)).map(m => m.role + ":" + m.content)
            verify(lines[0].startsWith("system:"))
            compare(lines.slice(1), ["user:问1", "assistant:答1", "user:问2", "assistant:答2",
                            "user:问3", "assistant:答3"])
            screen.controller.isEditing = true
            compare(screen.controller.selection.length, 3)
            mouseClick(one("exitSelectMode"))
            compare(screen.controller.selection.length, 0)
        }

        function test_exportMessages() {
            open({})
            screen.exportImages()
            compare(noticeTexts(), ["正在导出", "暂无可导出的对话"])
            verify(!screen.controller.exportImage)
        }

        function test_exportOfTheSelectionShowsOnlyTicked() {
            open({ pairs: [{ user: "问1", gpt: "答1" }, { user: "问2", gpt: "答2" }] })
            screen.controller.isEditing = true
            mouseClick(row(1), 8, 4)
            const copy = one("exportCopy")
            screen.controller.startImageExport()
            verify(copy.item)
            compare(copy.item.model.length, 1)
            compare(copy.item.model[0].sendText, "问2")
            // The grab waits for the copy to be drawn, then asks where to save the picture.
            tryCompare(screen.saveDialog, "visible", true)
            // Cancelling the dialog ends the export without a word.
            screen.saveDialog.reject()
            verify(noticeTexts().indexOf("保存失败") < 0, noticeTexts())
            verify(!screen.controller.exportImage)
            verify(!screen.controller.isEditing)
        }

        // The picture shows the rows as the screen does, dark ones on the list's dark colour.
        function test_exportedPictureLooksLikeTheScreen_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_exportedPictureLooksLikeTheScreen(data) {
            Fixture.setDark(data.dark)
            open({ pairs: [{ user: "问1", gpt: "答1" }] })
            const at = row(0).mapToItem(screen, 4, 4)
            const shown = grabImage(screen).pixel(at.x, at.y)
            screen.controller.startImageExport()
            tryCompare(screen.saveDialog, "visible", true)
            const exported = Fixture.pixel(screen.saveDialog.image, 4, 4)
            screen.saveDialog.reject()
            Fixture.setDark(false)
            for (const channel of ["r", "g", "b"])
                fuzzyCompare(exported[channel], shown[channel], 0.02, channel)
        }

        // The conversation's menu is made when it first opens, from its button.
        function openMenu() {
            const menu = screen.header.menu
            if (!menu || !menu.opened)
                mouseClick(one("menuButton"))
            tryCompare(screen.header.menu, "opened", true)
            return screen.header.menu
        }

        function test_menuIsMadeWhenItFirstOpens() {
            open({})
            compare(screen.header.menu, null)
            compare(named(screen, "conversationMenu").length, 0)
            compare(named(screen, "favouriteItem").length, 0)
            const menu = openMenu()
            compare(menu.objectName, "conversationMenu")
            compare(named(menu, "favouriteItem").length, 1)
            menu.close()
            tryCompare(menu, "visible", false)
            // Opened again, it is the same menu.
            verify(openMenu() === menu)
            menu.close()
        }

        function test_favouriteMarkFollowsTheMenu() {
            open({})
            verify(!one("favouriteMark").visible)
            const menu = openMenu()
            menu.close()
            const item = named(menu, "favouriteItem")[0]
            item.triggered()
            verify(one("favouriteMark").visible)
            compare(item.text, "取消收藏")
            verify(String(item.icon.source).endsWith("/bookmark-fill.svg"))
            item.triggered()
            verify(!one("favouriteMark").visible)
            verify(String(item.icon.source).endsWith("/bookmark.svg"))
        }

        // Made and opened, the menu and its share entries write no bot file; the file is
        // written when an entry asks for it.
        function test_shareWritesTheBotFileOnlyWhenPicked() {
            Fixture.clearDocuments()
            open({ title: "分享的对话" })
            const menu = openMenu()
            menu.close()
            tryCompare(menu, "visible", false)
            compare(named(menu, "exportItem")[0].menu, menu)
            let share = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).subMenu && menu.itemAt(i).subMenu.objectName === "shareMenu")
                    share = menu.itemAt(i).subMenu
            verify(share)
            menu.open()
            tryCompare(menu, "opened", true)
            share.aboutToShow()
            compare(share.asked, true)
            compare(Fixture.documents(), [])
            const file = share.fileProvider()
            verify(String(file).startsWith("file:///"), String(file))
            compare(Fixture.documents().length, 1)
            verify(String(file).endsWith(encodeURI(Fixture.documents()[0])) || String(file).endsWith(Fixture.documents()[0]),
                   String(file))
            menu.close()
            Fixture.clearDocuments()
        }

        function test_menuEntriesAreTheirTextsWithAPicture() {
            open({})
            const menu = openMenu()
            menu.close()
            const entries = [["renameItem", "修改名称"], ["selectItem", "选择对话"], ["templateItem", "保存到模板"],
                             ["favouriteItem", "收藏"], ["parametersItem", "修改参数"], ["exportItem", "导出成图片"]]
            for (const [name, text] of entries) {
                const item = named(menu, name)[0]
                compare(item.text, text)
                const picture = createTemporaryQmlObject("import QtQuick; Image {}", root)
                picture.source = item.icon.source
                tryCompare(picture, "status", Image.Ready, 5000, name)
            }
        }

        function test_controlsStayInTheColumn_data() {
            return [
                { tag: "the default window's conversation column", width: 418 },
                { tag: "the minimum window's column, sidebar collapsed", width: 359 },
            ]
        }
        // Every control of the bar and of the select-mode header lies inside the column, none
        // over another, and the last one is reached by a click, not by scrolling.
        function test_controlsStayInTheColumn(data) {
            open({ title: "一个很长的对话标题，比标题栏能放下的还要长" })
            screen.anchors.fill = undefined
            screen.width = data.width
            screen.vm.accompanyWithContext = true
            const bar = one("keyboardToolbar")
            waitForRendering(screen)
            const names = ["modeLabel", "modelLabel", "carryContext", "contextCount", "deleteAll"]
            for (const name of names) {
                const item = one(name)
                verify(item.visible, name)
                const at = item.mapToItem(bar, 0, 0)
                verify(at.x >= 0 && at.x + item.width <= bar.width, name + " across " + at.x)
                verify(at.y >= 0 && at.y + item.height <= bar.height, name + " down " + at.y)
            }
            verify(bar.height > one("deleteAll").height * 1.5, "the bar wraps onto a second line")
            mouseClick(one("deleteAll"))
            tryCompare(bar.deleteAlert, "opened", true)
            bar.deleteAlert.close()

            screen.controller.isEditing = true
            waitForRendering(screen)
            const header = one("conversationHeader")
            const field = one("titleField")
            const fieldRight = field.mapToItem(header, field.width, 0).x
            let left = header.width
            for (const name of ["exitSelectMode", "deleteSelected", "selectionAsPrompts"]) {
                const button = one(name)
                verify(button.visible, name)
                const at = button.mapToItem(header, 0, 0).x
                verify(at >= 0 && at + button.width <= header.width, name)
                left = Math.min(left, at)
            }
            verify(fieldRight <= left, "the title " + fieldRight + " ends before the buttons " + left)
        }

        // In a narrow column, and more so in select mode, the field is shorter than the title:
        // it shows the title's start, not its end.
        function test_longTitleShowsItsStart() {
            open({ title: "一个很长的对话标题，比标题栏能放下的还要长" })
            screen.anchors.fill = undefined
            screen.width = 420
            screen.controller.isEditing = true
            waitForRendering(screen)
            const field = one("titleField")
            verify(field.contentWidth > field.width, "the title is longer than its field")
            compare(field.positionAt(field.leftPadding + 1, field.height / 2), 0)
            screen.controller.rename("另一个也很长的对话标题，同样放不下")
            compare(field.positionAt(field.leftPadding + 1, field.height / 2), 0)
        }

        // A title's invisible characters show as escapes in the header and the window's title,
        // as on the conversation's card, so no title hides or reverses its end; editing the
        // header works on the title as stored, and leaving it unchanged renames nothing.
        function test_titleShowsItsInvisibleCharacters_data() {
            return [
                { tag: "zero-width space", title: "Wo\u200brk", shown: "Wo\\u200brk" },
                { tag: "right-to-left override", title: "Work\u200b\u202egnp.exe\u202c", shown: "Work\\u200b\\u202egnp.exe\\u202c" },
                { tag: "plain", title: "工作", shown: "工作" },
            ]
        }
        function test_titleShowsItsInvisibleCharacters(data) {
            const id = Fixture.storeBot({ title: data.title, pairs: [{ user: "问", gpt: "答" }] })
            screen = createTemporaryObject(screenComponent, root, { page: Pages.chatlist(id) })
            waitForRendering(screen)
            const field = one("titleField")
            compare(field.text, data.shown)
            compare(root.Window.window.title, data.shown)
            field.forceActiveFocus()
            compare(field.text, data.title)
            field.focus = false
            compare(field.text, data.shown)
            compare(screen.vm.title, data.title)
            compare(Fixture.storedTitle(id), data.title)
            // A new name typed and left without Return is taken, as before.
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            field.focus = false
            compare(Fixture.storedTitle(id), "ab")
            compare(field.text, "ab")
        }

        function test_renameKeepsTheTypedText() {
            open({ title: "旧名" })
            const field = one("titleField")
            compare(field.text, "旧名")
            screen.controller.rename("新名")
            compare(field.text, "新名")
            compare(screen.vm.title, "新名")
        }
    }
}
