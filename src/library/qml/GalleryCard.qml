import QtQuick
import Quillora.Ui

// One gallery app: its emoji, its name and, where the app has them, its description and prompt,
// on the app's colour. The tile's height is fixed; what does not fit is cut.
RoundedBackground {
    id: card

    required property string name
    required property string icon
    required property string description
    required property bool hasDescription
    required property string prompt
    required property bool hasPrompt
    required property color tint
    signal tapped()

    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.8)
    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.onPressAction: card.tapped()

    Column {
        id: lines
        width: card.width - card.leadingInset - card.trailingInset
        // The tile's height is fixed: the last text takes what is left and ends in an ellipsis.
        readonly property real room: card.height - card.topInset - card.bottomInset
        spacing: 4

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.icon
            font.pixelSize: 24
            font.family: Theme.emojiFontFamily
        }
        Text {
            objectName: "appName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.name
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "appDescription"
            visible: card.hasDescription
            width: parent.width
            height: Math.min(implicitHeight, Math.max(0, lines.room - y))
            horizontalAlignment: Text.AlignHCenter
            text: card.description
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "appPrompt"
            visible: card.hasPrompt && lines.room - y > font.pixelSize
            width: parent.width
            height: Math.min(implicitHeight, Math.max(0, lines.room - y))
            horizontalAlignment: Text.AlignHCenter
            text: card.prompt
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }

    TapHandler {
        onTapped: card.tapped()
    }
}
