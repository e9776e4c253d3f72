import QtQuick
import QtQuick.Controls
import Quillora.Ui

// One character card's content, every size taken from its width: the emoji tile, the name and
// the signature, then the first lines of the prompt. The browser's wrapper colours and rounds
// the card; a tap anywhere on it is the card's tap.
Item {
    id: card

    required property string name
    required property string signature
    required property string prompt
    required property string emoji
    required property bool hasEmoji
    property real cardWidth: 100
    // The card's colour under the texts: each text takes the ink that reads on it.
    property color tint: "white"
    readonly property color ink: Theme.textOn(tint)
    readonly property color promptFill: Qt.tint(tint, Qt.rgba(1, 1, 1, 0.4))
    signal tapped()

    implicitWidth: cardWidth
    implicitHeight: content.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.onPressAction: card.tapped()

    Column {
        id: content
        width: card.cardWidth
        spacing: 8

        Column {
            width: parent.width
            spacing: 8

            Rectangle {
                objectName: "emojiTile"
                visible: card.hasEmoji
                anchors.horizontalCenter: parent.horizontalCenter
                width: card.cardWidth * 0.25 + 2 * card.cardWidth / 10
                height: width
                radius: Math.min(40, width / 2)
                color: Qt.rgba(1, 1, 1, 0.2)
                Text {
                    anchors.centerIn: parent
                    text: card.emoji
                    font.pixelSize: card.cardWidth / 5
                    font.family: Theme.emojiFontFamily
                }
            }
            Column {
                width: parent.width
                spacing: 4
                Text {
                    objectName: "robotName"
                    width: parent.width
                    text: card.name
                    textFormat: Text.PlainText
                    color: card.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: card.cardWidth / 5
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "robotSignature"
                    width: parent.width
                    text: card.signature
                    textFormat: Text.PlainText
                    color: card.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: card.cardWidth / 6.25
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
        }

        RoundedBackground {
            width: parent.width
            height: implicitHeight
            color: card.promptFill
            Text {
                objectName: "robotPrompt"
                width: card.cardWidth - 24
                text: card.prompt
                textFormat: Text.PlainText
                color: Theme.textOn(card.promptFill)
                font.family: Theme.fontFamily
                font.pixelSize: card.cardWidth / 7.15
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
            }
        }
    }

    TapHandler {
        onTapped: card.tapped()
    }
}
