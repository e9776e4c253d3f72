import QtQuick
import QtQuick.Controls
import QtTest
import "finder.js" as Finder
import Quillora.Screens
import Quillora.Library
import Quillora.Window
import Quillora.LibraryTest

// The detail screen of a stored template and of a gallery bot from the built-in catalogue:
// its sections ("暂无", the request rows, the json block), renaming ("确认" only while the name
// has the focus; a stored rename keeps what changed meanwhile; a gallery rename is what "使用"
// takes) and "使用" opening a new conversation while the template stays.
Item {
    id: root
    width: 1000
    height: 940

    Component { id: spyComponent; SignalSpy {} }
    Component {
        id: detailComponent
        BotDetail { anchors.fill: parent }
    }

    TestCase {
        name: "BotDetail"
        when: windowShown

        property var detail

        function init() {
            failOnWarning(/.*/)
            Library.setDark(false)
            ThreeStore.detailID = undefined
        }

        function named(item, name) { return Finder.named(item, name) }
        function one(name) {
            const found = named(detail, name)
            verify(found.length > 0, name)
            return found[0]
        }
        function show(properties) {
            detail = createTemporaryObject(detailComponent, root, properties)
            verify(detail)
            Library.watchModel(detail.controller.contextMessages)
            Library.watchModel(detail.controller.phrases)
            waitForRendering(detail)
            return detail
        }
        function rename(text) {
            const editor = one("nameEditor")
            verify(!one("confirmButton").enabled)
            mouseClick(editor)
            verify(editor.activeFocus)
            verify(one("confirmButton").enabled)
            editor.selectAll()
            for (const c of text)
                keyClick(c)
            mouseClick(one("confirmButton"))
            verify(!editor.activeFocus)
            verify(!one("confirmButton").enabled)
        }

        function test_stored_template_sections() {
            const id = Library.storeBot({ template: true, title: "考官", body: { model: "gpt-4", stream: "1" },
                                          messages: [{ role: "system", text: "你是考官" }],
                                          phrases: [{ displayName: "出题", content: "出一道题" }] })
            show({ botId: id })
            compare(one("nameEditor").text, "考官")
            const context = named(one("contextSection"), "contextText").map(t => t.text)
            compare(context.length, 1)
            verify(context[0].indexOf("你是考官") >= 0, context[0])
            compare(named(one("phraseSection"), "phraseTag").map(t => t.text), ["出题"])
            verify(one("noPreview"))
            compare(one("typeText").text, "chatgpt")
            compare(named(one("requestSection"), "requestValue")[0].text, "POST")
            const body = one("requestBody").text
            verify(body.startsWith("```json\n{\n"))
            verify(body.indexOf("\n    \"model\": \"gpt-4\"") > 0)
            verify(body.endsWith("\n}\n```"))
        }

        function test_preview_rows() {
            const id = Library.storeBot({ template: true, pairs: [{ user: "你好", gpt: "你好！" }, { user: "再见", gpt: "再见！" }] })
            show({ botId: id })
            compare(detail.list.count, 2)
            compare(named(detail, "noPreview").length, 0)
        }

        function test_rename_writes_only_the_title() {
            const id = Library.storeBot({ template: true, title: "旧名", body: { temperature: "0.7" } })
            show({ botId: id })
            // Changed elsewhere after the screen opened: the rename must not put it back.
            verify(Library.setStoredParam(id, "temperature", "0.2"))
            rename("Tutor")
            const stored = Library.storedBot(id)
            compare(stored.title, "Tutor")
            compare(Number(stored.body.temperature), 0.2)
            compare(detail.controller.title, "Tutor")
            // An empty name is saved as it is.
            const editor = one("nameEditor")
            mouseClick(editor)
            editor.selectAll()
            keyClick(Qt.Key_Delete)
            mouseClick(one("confirmButton"))
            compare(Library.storedBot(id).title, "")
        }

        // The name edits as every field does: its edit menu opens from the mouse and the keys,
        // and the name keeps the keys (and "确认") once it closes.
        function test_name_has_the_edit_menu_data() {
            return [{ tag: "right click", key: 0 }, { tag: "menu key", key: Qt.Key_Menu }]
        }
        function test_name_has_the_edit_menu(data) {
            const id = Library.storeBot({ template: true, title: "考官" })
            show({ botId: id })
            const editor = one("nameEditor")
            mouseClick(editor)
            editor.selectAll()
            if (data.key)
                keyClick(data.key)
            else
                mouseClick(editor, 10, editor.height / 2, Qt.RightButton)
            let menu = null
            for (let i = 0; i < editor.children.length && !menu; ++i)
                menu = editor.children[i].menu || null
            verify(menu, "no edit menu")
            tryCompare(menu, "opened", true)
            menu.close()
            tryVerify(() => editor.activeFocus)
            verify(one("confirmButton").enabled)
            compare(editor.selectedText, "考官")
        }

        function test_store_changes_show_at_once() {
            const id = Library.storeBot({ template: true, title: "旧名", phrases: [{ displayName: "甲", content: "1" }] })
            show({ botId: id })
            verify(Library.renameStored(id, "别处改的名"))
            compare(detail.controller.title, "别处改的名")
            // The name editor keeps what it had.
            compare(one("nameEditor").text, "旧名")
            ignoreWarning(/can't get task by/)
            verify(Library.deleteStored(id))
            compare(detail.controller.hasRecord, false)
            compare(one("typeText").text, "暂无类型")
        }

        function test_use_opens_a_new_conversation_and_keeps_the_template() {
            const id = Library.storeBot({ template: true, title: "模板" })
            const templates = Library.countBots("template")
            const conversations = Library.countBots("conversation")
            show({ botId: id })
            mouseClick(one("useButton"))
            compare(Library.countBots("template"), templates)
            compare(Library.countBots("conversation"), conversations + 1)
            compare(ThreeStore.contentID.kind, Pages.Mine)
            compare(ThreeStore.detailID.kind, Pages.Chatlist)
            verify(ThreeStore.detailID.botId !== id)
            compare(Library.storedBot(ThreeStore.detailID.botId).title, "模板")
        }

        function test_refused_use_shows_the_store_text() {
            const id = Library.storeBot({ template: true })
            show({ botId: id })
            const spy = createTemporaryObject(spyComponent, root, { target: detail.controller, signalName: "noticeShown" })
            const conversations = Library.countBots("conversation")
            verify(Library.refuseNewBots(true))
            ignoreWarning(/disk refused/)
            mouseClick(one("useButton"))
            verify(Library.refuseNewBots(false))
            compare(spy.count, 1)
            verify(spy.signalArguments[0][0].indexOf("disk refused") >= 0, spy.signalArguments[0][0])
            compare(Library.countBots("conversation"), conversations)
            compare(ThreeStore.detailID, undefined)
        }

        function test_gallery_bot() {
            show({ page: Library.galleryPage(0) })
            compare(one("nameEditor").text, Library.galleryName(0))
            verify(one("noPreview"))
            compare(one("typeText").text, "chatgpt")
            verify(named(detail, "contextText").length > 0)
            // The rename changes the bot held, which "使用" takes.
            rename("My helper")
            mouseClick(one("useButton"))
            compare(ThreeStore.detailID.kind, Pages.Chatlist)
            compare(Library.storedBot(ThreeStore.detailID.botId).title, "My helper")
        }

        function test_no_record() {
            show({ botId: "" })
            compare(one("nameEditor").text, "未命名")
            compare(one("typeText").text, "暂无类型")
            compare(named(detail, "contextSection").length, 0)
            compare(named(detail, "previewHeader").length, 0)
            compare(named(detail, "requestValue").length, 0)
        }

        function test_screenshots() {
            const id = Library.storeBot({ template: true, title: "英语考官", body: { model: "gpt-4" },
                                          messages: [{ role: "system", text: "我希望你充当一个专业的雅思考官。" }],
                                          phrases: [{ displayName: "出题", content: "请出一道雅思口语题" }],
                                          pairs: [{ user: "用英语出一个口语题", gpt: "What is your favorite travel destination?" }] })
            for (const dark of [false, true]) {
                Library.setDark(dark)
                show({ botId: id })
                verify(Library.saveWindow(detail, "bot-detail-template"))
                detail.destroy()
                show({ page: Library.galleryPage(0) })
                verify(Library.saveWindow(detail, "bot-detail-gallery"))
                detail.destroy()
            }
        }
    }
}
