pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui
import Quillora.Foundation
import Quillora.Screens

// The bot's saved phrases as tags: a tap sends one at once, a long press adds it to the
// input; "常用命令" opens the bot editor. The very first use only explains the two gestures.
Flickable {
    id: root

    required property ConversationPage page

    implicitHeight: strip.implicitHeight
    contentWidth: strip.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    // A changed list is a new strip, shown from its start.
    Connections {
        target: root.page.phrases
        function onModelReset() { root.contentX = 0 }
    }

    // A stop reached by Tab is scrolled into the strip's view.
    function reveal(item) {
        const x = item.mapToItem(strip, 0, 0).x;
        if (x < contentX)
            contentX = Math.max(0, x - 8);
        else if (x + item.width > contentX + width)
            contentX = Math.min(contentWidth - width, x + item.width + 8 - width);
    }

    Row {
        id: strip
        leftPadding: 8
        rightPadding: 8
        bottomPadding: 8
        spacing: 3

        Item {
            objectName: "editorOpener"
            width: opener.implicitWidth + 2
            height: Math.max(opener.implicitHeight, 26)
            Row {
                id: opener
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "gear"
                    text: "⚙"
                    font.pixelSize: 14
                    font.bold: true
                    color: Theme.systemLabel
                    rotation: GlobalKeys.showBotEditing ? 180 : 0
                    Behavior on rotation { SpringAnimation { spring: 4; damping: 1 } }
                }
                Text {
                    text: qsTr("常用命令")
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.systemLabel
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: GlobalKeys.showBotEditing = true
            }
            KeyTap {
                objectName: "editorOpenerKey"
                name: qsTr("常用命令")
                onActivated: GlobalKeys.showBotEditing = true
                onActiveFocusChanged: if (activeFocus) root.reveal(parent)
            }
        }

        Repeater {
            model: root.page.phrases
            delegate: TagText {
                id: phrase
                required property string displayName
                required property string content
                objectName: "phrase"
                text: displayName
                bkgcolor: Theme.brandOrange
                fontSize: 13
                onTapAction: root.page.sendPhrase(displayName, content)
                onLongPressAction: root.page.appendPhrase(displayName, content)
                // From the keyboard, Space or Return sends it as a tap does.
                KeyTap {
                    objectName: "phraseKey"
                    name: phrase.text
                    onActivated: phrase.tapAction()
                    onActiveFocusChanged: if (activeFocus) root.reveal(phrase)
                }
            }
        }
    }
}
