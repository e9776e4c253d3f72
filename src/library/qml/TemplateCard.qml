import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// One tile of the template grid: the API type, the title and the newest question. A tap
// opens the template's detail; the button in its corner asks for the tile's menu.
AbstractButton {
    id: card

    required property string botId
    required property string apiType
    required property string title
    required property bool hasTitle
    required property string lastQuestion
    required property bool hasExchange

    signal menuRequested(Item anchor)

    implicitHeight: 110
    hoverEnabled: true
    Accessible.name: title
    padding: 0

    background: Rectangle {
        radius: 10
        color: Theme.brandOrange
        opacity: card.down ? 0.85 : 1
    }

    contentItem: ColumnLayout {
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 7
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 2

            Label {
                objectName: "apiTypeLabel"
                Layout.fillWidth: true
                text: card.apiType.toLowerCase()
                textFormat: Text.PlainText
                maximumLineCount: 2
                // A type is one word: too long for the tile, it ends in an ellipsis rather
                // than breaking inside the word; the Chinese placeholder still wraps.
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.bold: true
            }
            ToolButton {
                id: menuButton
                objectName: "menuButton"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 20
                implicitHeight: 20
                padding: 0
                icon.source: "qrc:/quillora/icons/library/ellipsis-circle-fill.svg"
                icon.width: 20
                icon.height: 20
                icon.color: "white"
                Accessible.name: qsTr("更多")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("更多")
                background: null
                onClicked: card.menuRequested(menuButton)
            }
        }

        Item { Layout.fillHeight: true }

        Label {
            objectName: "titleLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: card.hasTitle
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Medium
        }
        Label {
            objectName: "questionLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 7
            visible: card.hasExchange
            text: card.lastQuestion
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
}
