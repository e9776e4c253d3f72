import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// One row of the conversation list: avatar, title, the newest answer, model and time, the
// favourite mark and the saved phrases. A tap selects it; a right click or a long press asks
// for the row's menu.
Item {
    id: card

    required property string botId
    required property string title
    required property bool hasTitle
    required property string lastAnswer
    required property bool hasExchange
    required property string modelId
    required property string dateTimeText
    required property bool favorited
    required property var phraseTitles
    required property bool hasPhrases
    required property url avatarUrl
    required property bool hasAvatar
    property bool highlighted: false

    signal tapped()
    signal menuRequested(real x, real y)

    implicitHeight: content.implicitHeight + 30
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 8
        color: card.highlighted ? Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, Theme.dark ? 0.35 : 0.18)
                               : "transparent"
    }

    TapHandler {
        onTapped: card.tapped()
        onLongPressed: card.menuRequested(point.position.x, point.position.y)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.menuRequested(point.position.x, point.position.y)
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 15; leftMargin: 14; rightMargin: 14 }
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                id: avatar
                objectName: "avatar"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 34
                implicitHeight: 34

                RoundedClip {
                    anchors.fill: parent
                    radius: 17
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: card.hasAvatar ? card.avatarUrl : "qrc:/quillora/icons/quillora.svg"
                        sourceSize: Qt.size(68, 68)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        opacity: status === Image.Ready ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 250 } }
                    }
                }
                BusyIndicator {
                    anchors.fill: parent
                    running: picture.status === Image.Loading
                    visible: running
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 7

                Label {
                    objectName: "titleLabel"
                    Layout.fillWidth: true
                    visible: card.hasTitle
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                }
                Label {
                    objectName: "answerLabel"
                    Layout.fillWidth: true
                    visible: card.hasExchange
                    text: "AI：" + card.lastAnswer
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    opacity: 0.5
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                }
                RowLayout {
                    Layout.fillWidth: true
                    opacity: 0.5
                    Label {
                        objectName: "modelLabel"
                        Layout.fillWidth: true
                        text: qsTr("类型：") + card.modelId
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Label {
                        objectName: "timeLabel"
                        text: card.dateTimeText
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 9
                    }
                }
            }

            Image {
                objectName: "favouriteMark"
                Layout.alignment: Qt.AlignTop
                visible: card.favorited
                source: "qrc:/quillora/icons/library/bookmark-fill.svg"
                sourceSize: Qt.size(18, 18)
                Accessible.name: qsTr("精选")
            }
        }

        // The phrases only show: clicks go to the row.
        Item {
            objectName: "phraseStrip"
            Layout.fillWidth: true
            visible: card.hasPhrases
            enabled: false
            clip: true
            implicitHeight: phrases.count > 0 ? tags.implicitHeight : 0
            readonly property alias count: phrases.count

            Row {
                id: tags
                spacing: 3
                Repeater {
                    id: phrases
                    model: card.phraseTitles
                    TagText {
                        required property string modelData
                        text: modelData
                        fontSize: 10
                        fontWeight: Font.Medium
                    }
                }
            }
        }
    }
}
