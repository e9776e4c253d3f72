import QtQuick
import QtQuick.Controls
import Quillora.Ui

// One sidebar row: the page's icon and title, and its count at the right.
ItemDelegate {
    id: row

    required property var page
    property url iconSource
    property int count
    property bool selected

    implicitHeight: 36
    // The style's vertical padding leaves less room than a line of the interface font, and
    // the row then sat below the middle of its highlight.
    verticalPadding: 0
    highlighted: row.selected
    // A Tab stop, as every row of the window's lists; Space or Return opens it.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    Accessible.name: row.page.title
    Accessible.role: Accessible.ListItem

    FocusMark {}

    background: Rectangle {
        radius: 6
        color: row.selected ? Qt.alpha(Theme.brandOrange, Theme.dark ? 0.35 : 0.22)
                            : row.hovered ? (Theme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05))
                                          : "transparent"
    }

    contentItem: RowContent {
        iconSource: row.iconSource
        title: row.page.title
        countText: String(row.count)
    }

    // Placed rather than laid out, as the sidebar is; centred on whole pixels, as a layout does.
    component RowContent: Item {
        id: content
        property url iconSource
        property string title
        property string countText

        implicitWidth: icon.width + titleLabel.implicitWidth + countLabel.implicitWidth + 16
        implicitHeight: Math.max(icon.height, titleLabel.implicitHeight, countLabel.implicitHeight)

        Image {
            id: icon
            anchors.left: parent.left
            y: Math.round((parent.height - height) / 2)
            width: 18
            height: 18
            source: content.iconSource
            sourceSize.width: 18
            sourceSize.height: 18
            Accessible.ignored: true
        }
        Label {
            id: titleLabel
            objectName: "rowTitle"
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: countLabel.left
            anchors.rightMargin: 8
            y: Math.round((parent.height - height) / 2)
            text: content.title
            elide: Text.ElideRight
            color: Theme.systemLabel
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Label {
            id: countLabel
            objectName: "rowCount"
            x: Math.round(parent.width - width)
            y: Math.round((parent.height - height) / 2)
            text: content.countText
            color: Theme.systemLabel
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
}
