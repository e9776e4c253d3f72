import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// The tab header, paged lists with their footers, navigation, empty state and redaction.
Rectangle {
    id: root
    width: 1000
    height: 940
    color: Theme.appBkgColor

    property alias header: header
    property alias listA: listA
    property alias listB: listB
    property alias navigation: navigation
    property alias redacting: redacting
    property alias emptyView: emptyView
    property alias dot: dot
    property alias oddDot: oddDot
    property int loadsA: 0
    property int loadsB: 0

    component Caption: Label {
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.systemLabel
    }
    component PagedList: ListView {
        id: pagedList
        property int loads: 0
        clip: true
        spacing: 4
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            height: 36
            radius: 6
            color: Theme.chatListBkgColor
            Label {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                text: qsTr("第 %1 条").arg(parent.index + 1)
                font.family: Theme.fontFamily
                color: Theme.systemLabel
            }
        }
        footer: LoadMoreView {
            list: pagedList
            onRunLoadingAction: ++pagedList.loads
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        Caption { text: qsTr("标签页"); font.pixelSize: 20; font.bold: true }
        GridViewHeader {
            id: header
            Layout.fillWidth: true
        }
        Caption { text: qsTr("分页列表") }
        RowLayout {
            spacing: 20
            Layout.preferredHeight: 220
            PagedList {
                id: listA
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                model: 12
                onLoadsChanged: root.loadsA = loads
            }
            PagedList {
                id: listB
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                model: 3
                onLoadsChanged: root.loadsB = loads
            }
            ColumnLayout {
                spacing: 10
                OutOfBoxEmptyView {
                    id: emptyView
                    pictureHeight: 80
                    Layout.preferredWidth: implicitWidth
                }
                Label { text: qsTr("暂无对话"); font.family: Theme.fontFamily; color: Theme.gray158 }
                Row {
                    spacing: 16
                    RedDotWithWhiteBorder { id: dot; dotFrame: Qt.size(10, 10); borderWidth: 2 }
                    RedDotWithWhiteBorder { id: oddDot; dotFrame: Qt.size(12, 8); borderWidth: 2; dotColor: Theme.alertRed }
                }
            }
        }
        Caption { text: qsTr("导航栈") }
        Rectangle {
            Layout.preferredWidth: 620
            Layout.preferredHeight: 200
            radius: 10
            color: Theme.chatListBkgColor
            clip: true
            EmbedNavigation {
                id: navigation
                anchors.fill: parent
                anchors.margins: 10
                initialItem: page.createObject(null, { destination: qsTr("设置"), pathManager: navigation.pathManager })
                destinationView: page
            }
            Component {
                id: page
                Item {
                    property var destination
                    property NavigationStackPathManager pathManager
                    Column {
                        spacing: 8
                        Label {
                            text: qsTr("页面：%1").arg(String(parent.parent.destination))
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            color: Theme.systemLabel
                        }
                        Button {
                            text: qsTr("下一页")
                            onClicked: parent.parent.pathManager.append(qsTr("第 %1 页").arg(parent.parent.pathManager.depth + 1))
                        }
                    }
                }
            }
        }
        Caption { text: qsTr("占位") }
        RedactingView {
            id: redacting
            Layout.preferredWidth: 300
            Layout.preferredHeight: 40
            content: Label {
                text: qsTr("真实内容")
                font.family: Theme.fontFamily
                color: Theme.systemLabel
            }
            modifier: Rectangle {
                radius: 4
                color: Theme.gray234
            }
        }
        Item { Layout.fillHeight: true }
    }
}
