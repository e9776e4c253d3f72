import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Quillora.Foundation
import Quillora.LibraryTest
import Quillora.Library
import Quillora.Window

// The saved conversations and the favourites: loading and empty states, the cards, the
// search, selection, deletion by id and the new-chat button.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: listComponent
        Historylist { anchors.fill: parent }
    }
    Component { id: spyComponent; SignalSpy {} }
    // A card as a list makes it: before the list shows.
    Component {
        id: hiddenCard
        Item {
            visible: false
            width: 360
            property alias card: card
            ConversationCard {
                id: card
                width: parent.width
                botId: "b"
                title: "翻译助手"
                hasTitle: true
                lastAnswer: "第一句回答，第二句回答，第三句回答，第四句回答，第五句回答，第六句回答，第七句回答"
                hasExchange: true
                modelId: "gpt-4"
                dateTimeText: "2026-12-27 06:28:00"
                favorited: true
                phraseTitles: ["翻译", "润色"]
                hasPhrases: true
                avatarUrl: ""
                hasAvatar: false
            }
        }
    }

    TestCase {
        name: "Historylist"
        when: windowShown

        property var screen

        function init() {
            failOnWarning(/.*/)
            Fixture.clearBots()
            Fixture.removeBotFiles()
            Fixture.setDark(false)
            ThreeStore.detailID = undefined
            GlobalKeys.showCharactorSelectView = false
        }
        function cleanup() {
            ThreeStore.detailID = undefined
        }

        function show(kind) {
            screen = createTemporaryObject(listComponent, root, { page: kind === "star" ? Pages.star() : Pages.mine() })
            verify(screen)
            tryCompare(screen.bots, "loaded", true)
            // The cards are made as the list fades in, a frame after its rows arrive.
            tryVerify(() => screen.bots.count === 0 || screen.list.itemAtIndex(0) !== null)
            waitForRendering(screen)
            return screen
        }
        function named(item, name, found, seen) {
            found = found || []
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            // A loader's item too: the row menu is made when first asked for.
            const loaded = item instanceof Loader && item.item ? [item.item] : null
            for (const list of [item.children, item.data, item.contentData, item.contentChildren, loaded]) {
                if (!list)
                    continue
                for (let i = 0; i < list.length; ++i)
                    named(list[i], name, found, seen)
            }
            return found
        }
        function one(item, name) {
            const found = named(item, name)
            verify(found.length > 0, name)
            return found[0]
        }
        function row(i) {
            const list = screen.list
            list.positionViewAtIndex(i, ListView.Contain)
            const item = list.itemAtIndex(i)
            verify(item, "row " + i)
            return item
        }
        function rowTitles() {
            const out = []
            for (let i = 0; i < screen.filter.count; ++i)
                out.push(screen.filter.idAt(i))
            return out
        }
        function confirmDelete() {
            const dialog = screen.confirmation
            tryCompare(dialog, "opened", true)
            mouseClick(one(dialog.footer, "confirmDeleteButton"))
            tryCompare(dialog, "visible", false)
        }
        function typeSearch(text) {
            const field = one(screen, "searchField")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Backspace)
            // Key events for ASCII, the input method's way for the rest; one change a character.
            for (const ch of text) {
                if (ch.charCodeAt(0) < 128)
                    keyClick(ch)
                else
                    field.insert(field.cursorPosition, ch)
            }
            compare(field.text, text)
        }

        function test_emptyStates_data() {
            return [
                { tag: "conversations", kind: "mine", text: "暂无对话", newChat: true },
                { tag: "favourites", kind: "star", text: "暂无精选", newChat: false },
            ]
        }
        function test_emptyStates(data) {
            screen = createTemporaryObject(listComponent, root, { page: data.kind === "star" ? Pages.star() : Pages.mine() })
            // The first list arrives on a later turn: until then a progress indicator.
            verify(!screen.bots.loaded)
            verify(one(screen, "loadingIndicator").visible)
            verify(!one(screen, "emptyState").visible)
            tryCompare(screen.bots, "loaded", true)
            verify(!one(screen, "loadingIndicator").visible)
            verify(one(screen, "emptyState").visible)
            compare(one(screen, "emptyText").text, data.text)
            compare(one(screen, "newChatButton").visible, data.newChat)
        }

        function test_cardKnowsItsHeightBeforeItShows() {
            // Sized by what shows, a card made before its list shows was a third of its height,
            // and the list made three screens of cards for one.
            const holder = createTemporaryObject(hiddenCard, root)
            const hidden = holder.card.implicitHeight
            holder.visible = true
            waitForRendering(holder)
            compare(holder.card.implicitHeight, hidden)
            // Title, two lines of answer, the model row and the phrases.
            verify(hidden > 120, "height " + hidden)
            verify(one(holder.card, "phraseStrip").y > one(holder.card, "favouriteMark").height)
        }

        // Store changes that come faster than the rows' transitions still leave every row
        // fully shown.
        function test_interruptedTransitionsEndFullyShown_data() {
            return [
                { tag: "two inserts within the add", steps: ["add", "add"] },
                { tag: "insert, renew, insert", steps: ["add", "renew", "add"] },
                { tag: "insert, delete, insert", steps: ["add", "delete", "add"] },
                { tag: "three calls back to back", steps: ["add", "add", "add"], together: true },
            ]
        }
        function test_interruptedTransitionsEndFullyShown(data) {
            const first = Fixture.storeBot({ title: "first" })
            const second = Fixture.storeBot({ title: "second" })
            show("mine")
            // Each change is let reach the list (its transition then runs) before the next.
            let expected = 2
            for (const step of data.steps) {
                if (step === "add") {
                    Fixture.storeBot({ title: "new " + expected })
                    ++expected
                    if (!data.together)
                        tryCompare(screen.filter, "count", expected)
                } else if (step === "renew") {
                    verify(Fixture.renew(first))
                    tryVerify(() => screen.filter.idAt(0) === first)
                } else {
                    verify(Fixture.deleteBot(second))
                    --expected
                    tryCompare(screen.filter, "count", expected)
                }
            }
            tryCompare(screen.filter, "count", expected)
            tryVerify(() => {
                for (let i = 0; i < expected; ++i) {
                    const item = screen.list.itemAtIndex(i)
                    if (!item || item.opacity !== 1)
                        return false
                }
                return true
            }, 3000, "every row fully shown")
        }

        // A card that grows while the cards below it are still moving aside (a new
        // conversation's answer arriving as its card comes in) pushes them down all the same:
        // none is left overlapping the one above it.
        function test_cardsStayApartAsAnswersArrive_data() {
            return [
                { tag: "answer as the new card comes in", fresh: true },
                { tag: "answer as a card moves to the top", fresh: false },
            ]
        }
        function test_cardsStayApartAsAnswersArrive(data) {
            const older = Fixture.storeBot({ title: "older", pairs: [{ user: "问", gpt: "短" }] })
            const newer = Fixture.storeBot({ title: "newer", pairs: [{ user: "问", gpt: "短" }] })
            show("mine")
            const grown = data.fresh ? Fixture.storeBot({ title: "fresh" }) : older
            if (!data.fresh)
                verify(Fixture.renew(older))
            tryVerify(() => screen.filter.idAt(0) === grown && screen.list.itemAtIndex(1) !== null)
            verify(Fixture.addExchange(grown, "一个很长的回答，".repeat(20)))
            tryVerify(() => row(0).lastAnswer.length > 100)
            // Every card where its neighbour above ends, once the moves have run.
            function apart() {
                for (let i = 1; i < screen.filter.count; ++i) {
                    const above = screen.list.itemAtIndex(i - 1)
                    const item = screen.list.itemAtIndex(i)
                    if (!above || !item || Math.abs(item.y - (above.y + above.height)) > 0.5)
                        return false
                }
                return true
            }
            tryVerify(apart, 3000, "cards apart")
            verify(screen.list.itemAtIndex(0).height > 120)
        }

        function test_newChatButtonOpensThePicker() {
            show("mine")
            mouseClick(one(screen, "newChatButton"))
            verify(GlobalKeys.showCharactorSelectView)
        }

        function test_favouritesListOnlyFavourites() {
            Fixture.storeBot({ title: "plain" })
            Fixture.storeBot({ title: "liked", favorited: true })
            show("star")
            compare(screen.filter.count, 1)
            verify(one(row(0), "favouriteMark").visible)
            verify(!one(screen, "newChatButton").visible)
        }

        // The list fades in once its rows arrive: while it is still clear it has no cards,
        // so the window's first frame does not wait for them; they are there as it shows.
        function test_cardsAreMadeAsTheListBeginsToShow() {
            Fixture.storeBot({ title: "a" })
            Fixture.storeBot({ title: "b" })
            screen = createTemporaryObject(listComponent, root, { page: Pages.mine() })
            verify(screen)
            const atArrival = {}
            screen.bots.loadedChanged.connect(() => {
                atArrival.opacity = screen.list.opacity
                atArrival.card = screen.list.itemAtIndex(0)
            })
            tryCompare(screen.bots, "loaded", true)
            compare(atArrival.opacity, 0)
            compare(atArrival.card, null)
            tryVerify(() => screen.list.itemAtIndex(1) !== null)
            compare(screen.list.itemAtIndex(0).title, "b")
            tryCompare(screen.list, "opacity", 1)
        }

        function test_cardShowsTheNewestAnswerModelAndPhrases() {
            Fixture.storeBot({ title: "无词", phrases: [] })
            Fixture.storeBot({ title: "翻译助手", favorited: true, model: "gpt-4",
                               phrases: [{ displayName: "翻译", content: "请翻译：" }, { displayName: "润色", content: "请润色：" }],
                               pairs: [{ user: "第一问", gpt: "第一答" }, { user: "第二问", gpt: "第二答" }] })
            show("mine")
            const card = row(0)
            compare(one(card, "titleLabel").text, "翻译助手")
            compare(one(card, "answerLabel").text, "AI：第二答")
            verify(one(card, "answerLabel").visible)
            compare(one(card, "modelLabel").text, "类型：gpt-4")
            verify(one(card, "favouriteMark").visible)
            compare(one(card, "phraseStrip").count, 2)
            verify(!one(card, "phraseStrip").enabled)
            // A click on a phrase only selects the row.
            const strip = one(card, "phraseStrip")
            mouseClick(strip, 10, strip.height / 2)
            compare(ThreeStore.detailID.kind, Pages.Chatlist)
            compare(ThreeStore.detailID.botId, screen.filter.idAt(0))

            const plain = row(1)
            verify(!one(plain, "answerLabel").visible)
            verify(!one(plain, "favouriteMark").visible)
            verify(one(plain, "modelLabel").text.length > "类型：".length)
            // An empty phrase list still gives the strip, with nothing in it.
            verify(one(plain, "phraseStrip").visible)
            compare(one(plain, "phraseStrip").count, 0)
            compare(Fixture.botFiles(), [])
        }

        function test_multiLineTitleStaysOneLineInTheCard() {
            Fixture.storeBot({ title: "第一行\n" + "长".repeat(200) })
            show("mine")
            const label = one(row(0), "titleLabel")
            compare(label.lineCount, 1)
            verify(label.truncated)
            verify(label.contentWidth <= label.width, label.contentWidth + " > " + label.width)
        }

        // The answer reads as one run of text, cut with "…" at the end of the card's last line.
        function test_cardAnswerReadsAsOneRun_data() {
            return [
                { tag: "text, then code", answer: "下面是代码：\n```\nx\n```",
                  shown: "AI：下面是代码： ``` x ```", lines: 1 },
                { tag: "leading breaks", answer: "\n\n答案", shown: "AI：答案", lines: 1 },
                { tag: "trailing breaks", answer: "答案\n\n", shown: "AI：答案", lines: 1 },
                { tag: "CR LF", answer: "第一行\r\n\r\n第二行", shown: "AI：第一行 第二行", lines: 1 },
                { tag: "line separator", answer: "第一行\u2028第二行", shown: "AI：第一行 第二行", lines: 1 },
                { tag: "only breaks", answer: "\n\r\n\n", shown: "AI：", lines: 1 },
                { tag: "long first line", answer: "长".repeat(200) + "\n第二行",
                  shown: "AI：" + "长".repeat(200) + " 第二行", lines: 2 },
            ]
        }
        function test_cardAnswerReadsAsOneRun(data) {
            const holder = createTemporaryObject(hiddenCard, root)
            holder.card.lastAnswer = data.answer
            holder.visible = true
            const label = one(holder.card, "answerLabel")
            compare(label.text, data.shown)
            compare(label.lineCount, data.lines)
            compare(label.truncated, data.lines === 2)
        }

        function test_search_data() {
            return [
                { tag: "case", text: "hello", expected: ["HELLO World"] },
                { tag: "two words", text: "hello 世界", expected: ["HELLO World"] },
                { tag: "spaces only", text: "   ", expected: ["Travel", "Straße", "HELLO World"] },
                { tag: "strasse", text: "strasse", expected: ["Straße"] },
                { tag: "Straße", text: "Straße", expected: ["Straße"] },
                { tag: "request path word", text: "completions", expected: ["Travel", "Straße", "HELLO World"] },
                { tag: "answer", text: "kyoto", expected: ["Travel"] },
                { tag: "nothing", text: "zzz", expected: [] },
            ]
        }
        function test_search(data) {
            const ids = {}
            ids[Fixture.storeBot({ title: "HELLO World", pairs: [{ user: "你好", gpt: "世界" }] })] = "HELLO World"
            ids[Fixture.storeBot({ title: "Straße" })] = "Straße"
            ids[Fixture.storeBot({ title: "Travel", pairs: [{ user: "plan a trip", gpt: "visit Kyoto" }] })] = "Travel"
            show("mine")
            typeSearch(data.text)
            compare(rowTitles().map(id => ids[id]), data.expected)
            // A search that finds nothing says so; the empty state is for an empty list.
            verify(!one(screen, "emptyState").visible)
            verify(screen.list.visible)
            compare(one(screen, "noMatch").visible, data.expected.length === 0)
            compare(one(screen, "noMatch").text, "没有找到")
        }

        function test_rowOpensItsConversationAndStaysHighlighted() {
            const older = Fixture.storeBot({ title: "older" })
            const id = Fixture.storeBot({ title: "newer" })
            show("mine")
            mouseClick(row(1))
            verify(ThreeStore.detailID)
            compare(ThreeStore.detailID.kind, Pages.Chatlist)
            compare(ThreeStore.detailID.botId, older)
            tryVerify(() => row(1).highlighted)
            // A stored exchange renews the time stamp and moves the row: still the one shown.
            verify(Fixture.renew(older))
            tryCompare(screen.filter, "count", 2)
            tryVerify(() => screen.filter.idAt(0) === older)
            tryVerify(() => row(0).highlighted)
            verify(!row(1).highlighted)
            // Tapped again, the open conversation is not opened anew.
            const shown = ThreeStore.detailID
            mouseClick(row(0))
            verify(ThreeStore.detailID.equals(shown))
            verify(id.length > 0)
        }

        // The keys stay with the card clicked, without the keyboard's ring: Space or Return there
        // keeps its conversation open, and Tab goes on to the card below it. The list's first
        // card had them, and opened its conversation under the text typed next.
        function test_clickedCardKeepsTheKeys_data() {
            return [
                { tag: "Space after a click", clicks: 1, key: Qt.Key_Space },
                { tag: "Return after a click", clicks: 1, key: Qt.Key_Return },
                { tag: "Space after a click on the open one", clicks: 2, key: Qt.Key_Space },
            ]
        }
        function test_clickedCardKeepsTheKeys(data) {
            const a = Fixture.storeBot({ title: "a" })
            const b = Fixture.storeBot({ title: "b" })
            const c = Fixture.storeBot({ title: "c" })
            show("mine")
            compare(rowTitles(), [c, b, a])
            for (let i = 0; i < data.clicks; ++i)
                mouseClick(row(1))
            compare(ThreeStore.detailID.botId, b)
            verify(row(1).activeFocus)
            for (let i = 0; i < 3; ++i)
                verify(!one(row(i), "focusMark").visible, "ring on row " + i)
            keyClick(data.key)
            compare(ThreeStore.detailID.botId, b)
            keyClick(Qt.Key_Tab)
            verify(row(2).activeFocus)
            verify(one(row(2), "focusMark").visible)
            verify(!one(row(1), "focusMark").visible)
        }

        function test_menuDeleteUnderAFilterRemovesThatBot() {
            const x1 = Fixture.storeBot({ title: "alpha 1" })
            Fixture.storeBot({ title: "beta" })
            Fixture.storeBot({ title: "alpha 2" })
            show("mine")
            typeSearch("alpha")
            compare(screen.filter.count, 2)
            const card = row(1)
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            const menu = one(screen, "rowMenu")
            tryCompare(menu, "opened", true)
            const item = one(menu, "deleteItem")
            mouseClick(item)
            confirmDelete()
            tryCompare(screen.filter, "count", 1)
            compare(Fixture.titles("conversaion"), ["alpha 2", "beta"])
            verify(x1.length > 0)
        }

        function test_deleteKey_data() {
            return [
                { tag: "the open conversation", deleteOpen: true },
                { tag: "another conversation", deleteOpen: false },
            ]
        }
        function test_deleteKey(data) {
            const a = Fixture.storeBot({ title: "a" })
            const b = Fixture.storeBot({ title: "b" })
            show("mine")
            mouseClick(row(data.deleteOpen ? 1 : 0))
            compare(ThreeStore.detailID.botId, data.deleteOpen ? a : b)
            if (!data.deleteOpen) {
                // The other one is deleted from its menu; the open one stays open.
                mouseClick(row(1), 10, 10, Qt.RightButton)
                tryCompare(one(screen, "rowMenu"), "opened", true)
                mouseClick(one(one(screen, "rowMenu"), "deleteItem"))
                confirmDelete()
                tryCompare(screen.filter, "count", 1)
                verify(ThreeStore.detailID)
                compare(ThreeStore.detailID.botId, b)
                return
            }
            verify(screen.list.activeFocus)
            // The key asks first; a dismissed question deletes nothing.
            keyClick(Qt.Key_Delete)
            const dialog = screen.confirmation
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "此对话会从该设备中删除")
            compare(one(dialog.footer, "confirmDeleteButton").text, "删除对话")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("conversaion"), ["b", "a"])
            tryVerify(() => screen.list.activeFocus)
            keyClick(Qt.Key_Delete)
            tryCompare(dialog, "opened", true)
            mouseClick(one(dialog.footer, "cancelDeleteButton"))
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("conversaion"), ["b", "a"])
            tryVerify(() => screen.list.activeFocus)
            keyClick(Qt.Key_Delete)
            confirmDelete()
            tryCompare(screen.filter, "count", 1)
            compare(Fixture.titles("conversaion"), ["b"])
            verify(ThreeStore.detailID === undefined || ThreeStore.detailID === null)
            // Nothing is selected now: the key does nothing more.
            keyClick(Qt.Key_Delete)
            wait(20)
            compare(Fixture.titles("conversaion"), ["b"])
        }

        // A keyboard user tabs to the question's buttons and answers with Return or Enter.
        function test_questionAnsweredByReturnOrEnter_data() {
            return [
                { tag: "Return on delete", tabs: 1, key: Qt.Key_Return, left: [] },
                { tag: "Enter on delete", tabs: 1, key: Qt.Key_Enter, left: [] },
                { tag: "Return on cancel", tabs: 2, key: Qt.Key_Return, left: ["a"] },
            ]
        }
        function test_questionAnsweredByReturnOrEnter(data) {
            const a = Fixture.storeBot({ title: "a" })
            show("mine")
            mouseClick(row(0))
            compare(ThreeStore.detailID.botId, a)
            keyClick(Qt.Key_Delete)
            const dialog = screen.confirmation
            tryCompare(dialog, "opened", true)
            for (let i = 0; i < data.tabs; ++i)
                keyClick(Qt.Key_Tab)
            verify(one(dialog.footer, data.tabs === 1 ? "confirmDeleteButton" : "cancelDeleteButton").activeFocus)
            keyClick(data.key)
            tryCompare(dialog, "visible", false)
            compare(Fixture.titles("conversaion"), data.left)
        }

        function test_arrowKeysMoveTheSelection() {
            const a = Fixture.storeBot({ title: "a" })
            const b = Fixture.storeBot({ title: "b" })
            show("mine")
            screen.list.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(ThreeStore.detailID.botId, b)
            keyClick(Qt.Key_Down)
            compare(ThreeStore.detailID.botId, a)
            keyClick(Qt.Key_Down)
            compare(ThreeStore.detailID.botId, a)
            keyClick(Qt.Key_Up)
            compare(ThreeStore.detailID.botId, b)
            tryVerify(() => row(0).highlighted)
        }

        // Rows stored while the list shows come on top, though the list makes them after the
        // rows below: Tab still walks them in the order they show, then leaves the list.
        function test_tabWalksTheRowsInTheOrderTheyShow() {
            const a = Fixture.storeBot({ title: "a" })
            show("mine")
            const b = Fixture.storeBot({ title: "b" })
            const c = Fixture.storeBot({ title: "c" })
            tryCompare(screen.filter, "count", 3)
            tryVerify(() => screen.list.itemAtIndex(0) !== null && screen.list.itemAtIndex(0).botId === c)
            const focused = () => {
                const item = root.Window.activeFocusItem
                return item && item.objectName === "conversationCard" ? item.botId : (item ? item.objectName : "")
            }
            one(screen, "searchField").forceActiveFocus()
            const forward = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                forward.push(focused())
            }
            compare(forward, [c, b, a, "newChatButton"])
            const back = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Backtab)
                back.push(focused())
            }
            compare(back, [a, b, c, "searchField"])
        }

        // The menu key and Shift+F10 alike, as the desktop's lists take them.
        function test_menuKeyOpensTheOpenRowsMenu_data() {
            return [
                { tag: "menu key", key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
            ]
        }
        function test_menuKeyOpensTheOpenRowsMenu(data) {
            Fixture.storeBot({ title: "a" })
            const b = Fixture.storeBot({ title: "b" })
            show("mine")
            // Nothing open: no menu.
            screen.list.forceActiveFocus()
            keyClick(data.key, data.modifiers)
            verify(named(screen, "rowMenu").every(menu => !menu.visible))
            mouseClick(row(0))
            keyClick(data.key, data.modifiers)
            tryCompare(one(screen, "rowMenu"), "opened", true)
            compare(screen.menuBotId, b)
            mouseClick(one(one(screen, "rowMenu"), "deleteItem"))
            confirmDelete()
            tryCompare(screen.filter, "count", 1)
            compare(Fixture.titles("conversaion"), ["a"])
        }

        // A card the keys are on opens its own menu from either key.
        function test_focusedCardOpensItsMenu_data() {
            return [
                { tag: "menu key", key: Qt.Key_Menu, modifiers: Qt.NoModifier },
                { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
            ]
        }
        function test_focusedCardOpensItsMenu(data) {
            const a = Fixture.storeBot({ title: "a" })
            Fixture.storeBot({ title: "b" })
            show("mine")
            row(1).forceActiveFocus(Qt.TabFocusReason)
            verify(row(1).activeFocus)
            keyClick(data.key, data.modifiers)
            tryCompare(one(screen, "rowMenu"), "opened", true)
            compare(screen.menuBotId, a)
            one(screen, "rowMenu").close()
        }

        function test_menuWritesNoFileUntilAnEntryIsPicked() {
            Fixture.storeBot({ title: "T", pairs: [{ user: "q", gpt: "a" }] })
            show("mine")
            mouseClick(row(0), 10, 10, Qt.RightButton)
            tryCompare(one(screen, "rowMenu"), "opened", true)
            compare(Fixture.botFiles(), [])
            const url = screen.actions.writeBotFile(screen.filter.idAt(0))
            verify(url.toString().endsWith("/T.gpt"))
            compare(Fixture.botFiles(), ["T.gpt"])
            one(screen, "rowMenu").close()
        }
    }
}
