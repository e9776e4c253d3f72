import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Window

// The prompt courses: two public courses, each card opening its Chinese page in the detail
// column. The addresses are fixed, kept here with the cards' texts.
Item {
    id: screen

    required property var page
    readonly property alias list: list

    // Course names stay as they are; the descriptions are ours to translate.
    readonly property var courses: [
        {
            title: "Learn Prompting",
            subtitle: qsTr("随着最近人工智能的不断进步，提示工程这项技能变得越来越重要。本课程会聚焦于如何使用提示工程。你不需要很多机器学习相关的知识。但如果你完全不知道上面的内容是什么意思，可以在基础部分看到一些介绍。"),
            paletteIndex: 6,
            url: "https://learnprompting.org/zh-Hans/docs/intro"
        },
        {
            title: "Prompt Engineering Guide",
            subtitle: qsTr("提示工程（Prompt Engineering）是一门较新的学科，关注提示词开发和优化，帮助用户将大语言模型（Large Language Model, LLM）用于各场景和研究领域。 掌握了提示工程相关技能将有助于用户更好地了解大型语言模型的能力和局限性。"),
            paletteIndex: 10,
            url: "https://www.promptingguide.ai/zh"
        }
    ]

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    ListView {
        id: list
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false
        objectName: "courseList"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: screen.courses
        Component.onCompleted: appear.start()
        NumberAnimation { id: appear; target: list; property: "opacity"; from: 0; to: 1; duration: 200 }

        delegate: PromptTutorialCard {
            required property var modelData
            required property int index
            objectName: "courseCard" + index
            width: ListView.view.width
            mainTitle: modelData.title
            subTitle: modelData.subtitle
            color: Theme.paletteAt(modelData.paletteIndex)
            url: modelData.url
            onTapped: ThreeStore.detailID = Pages.tutorialWebView(url)
        }
    }
}
