import QtQuick
import QtQuick.Controls
import QtTest
import "finder.js" as Finder
import Quillora.Screens
import Quillora.LibraryTest

// The two section editors over their list models: read-only and editing modes, edits and
// deletes by id (phrases of one robot share a time stamp), image parts kept, the role picker
// adding on every pick.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: contextComponent
        Flickable {
            property alias section: section
            anchors.fill: parent
            contentHeight: section.implicitHeight
            DefaultPromptsContext { id: section; width: parent.width; messages: null }
        }
    }
    Component {
        id: phraseComponent
        Flickable {
            property alias section: section
            anchors.fill: parent
            contentHeight: section.implicitHeight
            CommonWordEditView { id: section; width: parent.width; phrases: null }
        }
    }

    TestCase {
        name: "SectionEditors"
        when: windowShown

        function init() { failOnWarning(/.*/) }

        function named(item, name) { return Finder.named(item, name) }
        function contextSection(messages, editing) {
            const model = Library.contextModel(messages)
            const host = createTemporaryObject(contextComponent, root)
            host.section.messages = model
            host.section.enableDelete = editing
            waitForRendering(host)
            return host.section
        }
        function phraseSection(words, editing) {
            const model = Library.phraseModel(words)
            const host = createTemporaryObject(phraseComponent, root)
            host.section.phrases = model
            host.section.enableDelete = editing
            waitForRendering(host)
            return host.section
        }
        function texts(section, name) {
            return named(section, name).map(item => item.text)
        }

        function test_context_read_only() {
            const section = contextSection([
                { role: "system", text: "你是考官" },
                { text: "没有角色" },
                { role: "function", text: "结果" },
                { role: "user", text: "看图", image: "https://127.0.0.1/a.png" }], false)
            compare(section.header, "默认提示")
            // The message without a role keeps its place but draws nothing.
            compare(texts(section, "roleLabel"), ["SYSTEM", "FUNCTION", "USER"])
            compare(texts(section, "contextText"), ["你是考官", "结果", "看图"])
            compare(named(section, "contextEditor").length, 0)
            compare(named(section, "rolePicker").length, 0)
            verify(!named(section, "contextRow_0")[0].swipe.enabled)
        }

        function test_context_edit_keeps_image_part() {
            const section = contextSection([
                { role: "system", text: "基础" },
                { role: "user", text: "看图", image: "https://127.0.0.1/a.png" }], true)
            const editor = named(section, "contextEditor")[1]
            editor.editor.forceActiveFocus()
            editor.editor.cursorPosition = editor.editor.length
            keyClick("!")
            compare(Library.contextParts(section.messages, 1), ["text:看图!", "image:https://127.0.0.1/a.png"])
            compare(Library.contextParts(section.messages, 0), ["text:基础"])
            verify(section.messages.changed)
        }

        function test_role_picker_adds_on_every_pick() {
            const section = contextSection([{ role: "system", text: "a" }, { role: "user", text: "b" }], true)
            const picker = named(section, "rolePicker")[0]
            compare(picker.model, ["user", "assistant", "system"])
            compare(picker.currentText, "user")
            // The entry already shown adds too.
            picker.activated(0)
            picker.activated(1)
            picker.activated(1)
            compare(section.messages.count, 5)
            compare(section.nextNewMessage, "assistant")
            compare(picker.currentText, "assistant")
            waitForRendering(section)
            compare(texts(section, "roleLabel"), ["SYSTEM", "USER", "USER", "ASSISTANT", "ASSISTANT"])
            compare(Library.contextParts(section.messages, 4), ["text:"])
            verify(named(section, "rolesHelp")[0].text.indexOf("`左滑删除`") > 0)
            compare(Library.utf8Length(section.helpText), 839)
        }

        function test_context_delete_by_key_and_swipe() {
            const section = contextSection([
                { role: "system", text: "a" }, { role: "user", text: "b" }, { role: "assistant", text: "c" }], true)
            const second = named(section, "contextRow_1")[0]
            second.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(section.messages.count, 2)
            waitForRendering(section)
            const last = named(section, "contextRow_1")[0]
            // Swiped to the left by the mouse, then "删除".
            mouseDrag(last, last.width - 20, 10, -300, 0)
            tryCompare(last.swipe, "complete", true)
            mouseClick(named(last, "deleteAction")[0])
            compare(section.messages.count, 1)
            compare(Library.contextParts(section.messages, 0), ["text:a"])
        }

        function test_swiped_row_stays_inside_its_section() {
            const section = phraseSection([{ displayName: "翻译", content: "请翻译成英文" }], true)
            const row = named(section, "phraseRow_0")[0]
            const at = row.mapToItem(section, 0, 0)
            verify(at.x >= 4, "the section leaves a margin left of its rows")
            const before = grabImage(section)
            mouseDrag(row, row.width - 20, 10, -300, 0)
            tryCompare(row.swipe, "complete", true)
            waitForRendering(section)
            const after = grabImage(section)
            for (let x = 0; x < at.x; ++x) {
                for (let y = at.y; y < at.y + row.height; y += 2)
                    verify(Qt.colorEqual(after.pixel(x, y), before.pixel(x, y)), "changed at " + x + "," + y)
            }
        }

        function test_phrases_read_only() {
            const section = phraseSection([{ displayName: "翻译", content: "请翻译：" }], false)
            compare(section.header, "常用命令")
            compare(texts(section, "phraseTag"), ["翻译"])
            compare(named(section, "phraseTitle").length, 0)
            compare(named(section, "addPhrase").length, 0)
            verify(!named(section, "phraseContent")[0].enabled)
        }

        function test_phrases_edit_and_delete_by_id() {
            // One robot's phrases share their time stamp: only the id tells them apart.
            const section = phraseSection([
                { displayName: "A", content: "甲" }, { displayName: "B", content: "乙" }], true)
            const titles = named(section, "phraseTitle")
            titles[1].forceActiveFocus()
            titles[1].selectAll()
            keyClick(Qt.Key_C)
            compare(Library.phraseTitles(section.phrases), ["A|甲", "c|乙"])
            named(section, "phraseRow_0")[0].forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(Library.phraseTitles(section.phrases), ["c|乙"])
        }

        function test_phrase_add() {
            const section = phraseSection([], true)
            compare(named(section, "phraseTitle").length, 0)
            mouseClick(named(section, "addPhrase")[0])
            waitForRendering(section)
            const title = named(section, "phraseTitle")[0]
            compare(title.text, "")
            compare(title.placeholderText, "请输入内容")
            compare(Library.phraseTitles(section.phrases), ["|"])
        }
    }
}
