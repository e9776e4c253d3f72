import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Agent

// The agent screen: the demo question, one card per finished step, and a spinning indicator
// below them until the run has ended. Shown, it starts the demo once; gone, it cancels it.
Item {
    id: root

    // The screen's agent, made for it and owned by it.
    property AutoGPT autoGPT: AgentFactory.makeDefaultAutoGPT(root)

    readonly property int inset: 12
    // The list is empty or its last step has not ended the run.
    readonly property bool running: steps.count === 0 || !steps.lastEndsRun

    implicitWidth: 1000
    implicitHeight: 940

    Component.onCompleted: root.autoGPT.startDemo()
    Component.onDestruction: {
        if (root.autoGPT)
            root.autoGPT.cancel()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: root.inset

        Label {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: root.inset
            text: qsTr("三阶魔方世界记录是谁保持的？多少时间？")
            color: Theme.systemLabel
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.dark ? Theme.appBkgColor : Theme.gray234

            ListView {
                id: steps
                // A highlight chasing the current row's size would keep the window drawing.
                highlightFollowsCurrentItem: false
                objectName: "steps"

                // Whether the newest step ended the run (a final answer or an error).
                property bool lastEndsRun: false

                anchors.fill: parent
                anchors.margins: root.inset
                clip: true
                spacing: 0
                model: root.autoGPT ? root.autoGPT.chunks : null
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                }

                delegate: AutoGPTStepCard {}

                // Its state is bound from here: a list's footer sees none of this file's ids.
                footer: Item {
                    id: footerRoot
                    objectName: "lallal"
                    property bool running: false
                    property real inset: 0
                    width: ListView.view ? ListView.view.width : 0
                    height: footerRoot.running ? progress.implicitHeight + 2 * footerRoot.inset : 0
                    visible: footerRoot.running
                    BusyIndicator {
                        id: progress
                        objectName: "progress"
                        anchors.centerIn: parent
                        running: footerRoot.running
                    }
                }
                Binding {
                    target: steps.footerItem
                    property: "running"
                    value: root.running
                    when: steps.footerItem !== null
                }
                Binding {
                    target: steps.footerItem
                    property: "inset"
                    value: root.inset
                    when: steps.footerItem !== null
                }

                // New cards push in from the bottom edge.
                add: Transition {
                    NumberAnimation {
                        property: "y"
                        from: steps.contentY + steps.height
                        duration: 250
                        easing.type: Easing.OutCubic
                    }
                }

                onCountChanged: {
                    const model = root.autoGPT ? root.autoGPT.chunks : null
                    lastEndsRun = count > 0 && model.data(model.index(count - 1, 0), AutoGPTChunkListModel.EndsRunRole)
                    if (count > 0)
                        Qt.callLater(steps.positionViewAtEnd)
                }
            }
        }
    }
}
