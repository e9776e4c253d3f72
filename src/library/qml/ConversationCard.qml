import QtQuick
import QtQuick.Controls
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
    // A Tab stop: Space or Return opens it, the menu key or Shift+F10 asks for its menu.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            card.tapped()
        else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier))
            card.menuRequested(width / 2, height / 2)
        else
            return
        event.accepted = true
    }
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 8
        color: card.highlighted ? Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, Theme.dark ? 0.35 : 0.18)
                               : "transparent"
    }

    // A click gives this card the keys (Space, the menu key), not the list's current card, and
    // shows no ring: that is for the keyboard.
    property bool focusedByPointer: false
    onActiveFocusChanged: if (!activeFocus) focusedByPointer = false
    FocusMark {
        objectName: "focusMark"
        anchors.margins: 4
        pointerFocus: card.focusedByPointer
    }

    TapHandler {
        onTapped: {
            card.focusedByPointer = true
            card.forceActiveFocus(Qt.MouseFocusReason)
            card.tapped()
        }
        onLongPressed: card.menuRequested(point.position.x, point.position.y)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.menuRequested(point.position.x, point.position.y)
    }

    // Placed by hand, not by Layouts: the card knows its height as it is made, so the list
    // makes only the cards that fit and lays each out once.
    Item {
        id: content
        x: 14
        y: 15
        width: card.width - 28
        implicitHeight: top.height + (card.hasPhrases ? 6 + phraseStrip.height : 0)

        Item {
            id: top
            width: parent.width
            height: Math.max(avatar.height, texts.height, card.favorited ? favouriteMark.height : 0)

            Item {
                id: avatar
                objectName: "avatar"
                width: 34
                height: 34

                RoundedClip {
                    anchors.fill: parent
                    radius: 17
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: card.hasAvatar ? card.avatarUrl : "qrc:/quillora/icons/quillora.svg"
                        sourceSize.width: 68
                        sourceSize.height: 68
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        opacity: status === Image.Ready ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 250 } }
                    }
                }
                // Made only while a picture comes from the network: the built-in one is at
                // hand, and a spinner for each card cost more than the picture.
                Loader {
                    anchors.fill: parent
                    active: card.hasAvatar && picture.status === Image.Loading
                    sourceComponent: BusyIndicator { running: true }
                }
            }

            // Stacked by bindings on the card's own flags, not by a positioner or `visible`: both
            // are known only later (a delegate is made before its list shows), and the list then
            // made three screens of cards for one.
            Item {
                id: texts
                x: avatar.width + 8
                y: Math.max(0, (top.height - height) / 2)
                width: top.width - x - (card.favorited ? favouriteMark.width + 8 : 0)
                height: meta.y + meta.height

                Text {
                    id: titleLabel
                    objectName: "titleLabel"
                    width: parent.width
                    visible: card.hasTitle
                    text: card.title
                    textFormat: Text.PlainText
                    // A title may hold line breaks (a bot file's, the detail's editor): one line.
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    id: answerLabel
                    objectName: "answerLabel"
                    y: card.hasTitle ? titleLabel.height + 7 : 0
                    width: parent.width
                    visible: card.hasExchange
                    // One run of text whatever breaks the answer holds: a break would end the
                    // summary early and leave its "…" alone on the next line.
                    text: "AI：" + card.lastAnswer.trim().replace(/\s*[\n\r\v\f\u2028\u2029]\s*/g, " ")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    opacity: 0.5
                    color: Theme.systemLabel
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                }
                Item {
                    id: meta
                    y: card.hasExchange ? answerLabel.y + answerLabel.height + 7 : answerLabel.y
                    width: parent.width
                    height: Math.max(modelLabel.implicitHeight, timeLabel.implicitHeight)
                    opacity: 0.5
                    Text {
                        id: modelLabel
                        objectName: "modelLabel"
                        width: parent.width - timeLabel.width - 5
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("类型：") + card.modelId
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Text {
                        id: timeLabel
                        objectName: "timeLabel"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.dateTimeText
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 9
                    }
                }
            }

            Image {
                id: favouriteMark
                objectName: "favouriteMark"
                anchors.right: parent.right
                visible: card.favorited
                source: "qrc:/quillora/icons/library/bookmark-fill.svg"
                sourceSize.width: 18
                sourceSize.height: 18
                Accessible.name: qsTr("精选")
            }
        }

        // The phrases only show: clicks go to the row.
        Item {
            id: phraseStrip
            objectName: "phraseStrip"
            y: top.height + 6
            width: parent.width
            height: implicitHeight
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
