import QtQuick
import QtTest
import Quillora.Agent
import Quillora.AgentTest
import Quillora.Ui

Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: viewComponent
        AutoGPTView {
            anchors.fill: parent
        }
    }
    Component {
        id: agentComponent
        ScriptedAutoGPT {}
    }

    TestCase {
        name: "AutoGPTView"
        when: windowShown

        property var agent
        property var view

        function init() {
            failOnWarning(/.*/)
            agent = createTemporaryObject(agentComponent, root)
            view = createTemporaryObject(viewComponent, root, { autoGPT: agent })
            verify(view)
        }

        function named(item, name, found) {
            found = found || []
            if (item.objectName === name)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                named(item.children[i], name, found)
            return found
        }
        function one(item, name) {
            const found = named(item, name)
            compare(found.length, 1, name)
            return found[0]
        }
        function steps() { return one(view, "steps") }
        function card(i) {
            steps().forceLayout()
            const item = steps().itemAtIndex(i)
            verify(item, "card " + i)
            return item
        }
        function values(i) { return named(card(i), "rowValue").map(t => t.text) }
        function labels(i) { return named(card(i), "rowLabel").map(t => t.text) }
        function progressShown() {
            const progress = one(view, "progress")
            return progress.visible && progress.running && steps().footerItem.height > 0
        }

        function test_waitingShowsTitleAndProgressOnly() {
            compare(one(view, "title").text, "三阶魔方世界记录是谁保持的？多少时间？")
            compare(steps().count, 0)
            verify(progressShown())
            compare(steps().contentY, steps().originY)
            compare(agent.demoStarts, 1)
        }

        function test_toolStepThenFinalStep() {
            agent.push({ action: "search", action_input: "rubik", observation: "" })
            compare(steps().count, 1)
            compare(labels(0), ["🧠 思考", "🏃🏻♀️ 动作", "⌨️ 动作输入", "🍎 动作结果"])
            compare(values(0), ["空", "search", "rubik", ""])
            verify(one(card(0), "continueText").visible)
            compare(one(card(0), "continueText").text, "继续思考...")
            compare(one(card(0), "stepCard").color, Qt.color("white"))
            verify(progressShown())

            agent.push({ thought: "I now know", final_answer: "Max Park\n3.13 s" })
            compare(steps().count, 2)
            tryVerify(() => !progressShown())
            compare(labels(1), ["🧠 思考", "🏃🏻♀️ 动作", "⌨️ 动作输入", "🍎 动作结果", "✅最终结果"])
            compare(values(1), ["I now know", "空", "空", "空", "Max Park\n3.13 s"])
            verify(!one(card(1), "continueText").visible)
            compare(one(card(1), "stepCard").color, Theme.successGreen)
            compare(named(card(1), "rowValue")[0].color, Qt.color("white"))
            compare(agent.demoStarts, 1)
        }

        function test_emptyFinalAnswerShowsEmptyLine() {
            agent.push({ final_answer: "" })
            compare(values(0), ["空", "空", "空", "空", ""])
            tryVerify(() => !progressShown())
        }

        function test_errorStepEndsTheRunInRed() {
            agent.push({ action: "calculator", action_input: "1+1", observation: "2" })
            agent.push({ error: "已达到最大步数" })
            compare(steps().count, 2)
            compare(one(card(1), "stepCard").color, Theme.alertRed)
            const error = one(card(1), "errorText")
            verify(error.visible)
            compare(error.text, "已达到最大步数")
            compare(named(card(1), "rowValue").length, 0)
            verify(!one(card(1), "continueText").visible)
            tryVerify(() => !progressShown())
        }

        function test_followsTheNewestStep() {
            for (let i = 0; i < 12; ++i)
                agent.push({ action: "search", action_input: "query " + i, observation: "long observation\n".repeat(3) })
            tryVerify(() => steps().contentHeight > steps().height)
            tryVerify(() => steps().atYEnd)
            agent.push({ final_answer: "done" })
            tryVerify(() => !progressShown())
            tryVerify(() => steps().atYEnd)
            const last = card(12)
            tryVerify(() => last.y + last.height <= steps().contentY + steps().height + 1)
        }

        function test_destructionCancelsTheRun() {
            verify(!agent.cancelled)
            view.destroy()
            tryVerify(() => agent.cancelled)
        }
    }
}
