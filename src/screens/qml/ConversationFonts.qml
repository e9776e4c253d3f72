pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Quillora.Ui
import Quillora.Screens

// The fonts a conversation's texts ask for, each laid out once with the characters it shows
// (its emoji and signs come from fallback fonts), a few at a time between the window's frames.
// A font first asked for in the click on a card was looked up, matched and opened there, on the
// window's thread; laid out ahead, the click finds them all cached.
Item {
    id: root

    // Every font has been laid out, the Markdown's and a row's too.
    readonly property bool loaded: made === fonts.length + 3
    property int made: 0

    // Laid out as shown, reached by no pointer, drawn in two frames only, too faint to change
    // a pixel (under half a step of any colour): the renderer then makes what a row's and the
    // screen's bars' first frame needs (their glyphs, the avatar's rounded layer and the
    // programs that draw them) ahead of the click, whose first frame it would otherwise hold
    // the window's thread for.
    // The answer's Markdown makes its rows only where it is visible.
    opacity: drawn < 2 ? 0.0015 : 0
    enabled: false
    property int drawn: 0
    Connections {
        target: root.loaded && root.drawn < 2 ? root.Window.window : null
        function onFrameSwapped() {
            // The first frame swapped may have been taken before the last part came in.
            root.drawn++
            if (root.drawn < 2)
                root.Window.window.update()
        }
    }

    // The interface font at the size of a control that sets none. Read through an untyped
    // holder: Qt 6.4 describes the application to the linter without its font.
    readonly property var application: Qt.application
    readonly property real controlSize: application.font.pointSize
    readonly property var fonts: [
        // The answers' text and the editor; a finished answer's mark.
        { pixelSize: 15, text: "这是回答 Answer 123 ✓ ✕" },
        // The title; a finished answer's mark.
        { pixelSize: 15, bold: true, text: "长对话 ✓ ✕" },
        // The information line under an answer.
        { pixelSize: 11, weight: Font.Medium, text: "gpt-3.5-turbo | Ⓣ60" },
        // The copy and again chips.
        { pixelSize: 12, text: "复制 再来一次" },
        // The mode and model labels.
        { pixelSize: 12, weight: Font.Medium, text: "对话模式:Key 模型:gpt-3.5-turbo" },
        // The context bar's labels, an answer's retry and remove.
        { pixelSize: 14, text: "携带上下文 📎携带 🗑️一键清理上下文 重试 移除" },
        // The phrase strip's opener.
        { pixelSize: 14, bold: true, text: "⚙" },
        { pixelSize: 13, bold: true, text: "常用命令 ✓" },
        // The context count, the key prompt, the phrases.
        { pixelSize: 13, text: "全部 10条 未填写 API Key，点此打开设置" },
        // Send, and the empty conversation's hint.
        { pixelSize: 16, text: "➤" },
        { pixelSize: 16, weight: Font.Medium, text: "开始对话吧" },
        { pixelSize: 50, weight: Font.Medium, text: "☺" },
        // The favourite mark and the upload's progress.
        { pixelSize: 18, text: "🔖 图片转码中..." },
        // The picture button, the header's menu button.
        { pixelSize: 24, text: "🖼" },
        { pixelSize: 20, text: "⋯" },
        // Buttons at the controls' size, the dialogs' titles.
        { text: "退出多选 删除对话 作为 Prompts 删除 取消" },
        { bold: true, text: "确定全部删除吗？" },
    ]

    // Made by the engine's incubator, which makes a few objects between two frames and leaves
    // the rest for the next.
    Instantiator {
        asynchronous: true
        model: root.fonts
        delegate: Text {
            required property var modelData
            font: {
                const font = {
                    family: modelData.family ?? Theme.fontFamily,
                    weight: modelData.weight ?? (modelData.bold ? Font.Bold : Font.Normal),
                    italic: modelData.italic ?? false
                }
                if (modelData.pixelSize)
                    font.pixelSize = modelData.pixelSize
                else
                    font.pointSize = root.controlSize
                return Qt.font(font)
            }
            text: modelData.text
        }
        onObjectAdded: (index, object) => root.take(object)
    }
    // The answer's Markdown: its bold, italic and code come in fonts of their own.
    Instantiator {
        asynchronous: true
        model: 1
        delegate: AnswerText {
            width: 300
            selectable: false
            text: "回答有 **粗体**、*斜体* 和 `代码`。"
        }
        onObjectAdded: (index, object) => root.take(object)
    }
    // A finished exchange, as a conversation's rows show them.
    Instantiator {
        asynchronous: true
        model: 1
        delegate: MessageRowView {
            width: 600
            rowId: "ahead"
            sendText: "这一段说的是什么？"
            responseText: "这是回答。它有 **粗体**、`代码` 和两段文字。"
            sendImage: "openai"
            responseImage: "openai"
            usage: ({ promptTokens: 20, completionTokens: 40 })
            modelName: "gpt-3.5-turbo"
            returnSuccess: true
        }
        onObjectAdded: (index, object) => root.take(object)
    }
    // The bars under and over a conversation's rows, as a screen shows them: its header, the
    // context and model bar and the input bar, for a conversation of no bot.
    Instantiator {
        asynchronous: true
        model: 1
        delegate: Column {
            width: 600
            ConversationPage {
                id: barsPage
            }
            ConversationHeader {
                width: parent.width
                page: barsPage
            }
            ChatlistKeyboardToolbarView {
                width: parent.width
                page: barsPage
            }
            InputToolbarView {
                width: parent.width
                page: barsPage
            }
        }
        onObjectAdded: (index, object) => root.take(object)
    }
    function take(part: Item) {
        part.parent = root
        made++
    }
}
