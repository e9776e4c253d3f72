import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

    contentItem: RowLayout {
        spacing: 8

        Image {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            source: row.iconSource
            sourceSize.width: 36
            sourceSize.height: 36
            Accessible.ignored: true
        }
        Label {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: row.page.title
            elide: Text.ElideRight
            color: Theme.systemLabel
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Label {
            objectName: "rowCount"
            text: String(row.count)
            color: Theme.systemLabel
            opacity: 0.6
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
}
