pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Library

// The gallery page: the search field and the refresh button over the grid of every gallery
// app. The built-in apps show at once; the web templates join when they arrive, with the
// indicator over the grid while they are fetched.
Item {
    id: screen

    required property var page
    readonly property alias apps: apps
    readonly property alias gallery: gallery
    readonly property alias searchField: searchField
    readonly property int galleryAppsCount: gallery.galleryAppsCount

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    GalleryModel {
        id: apps
        searchText: searchField.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            SearchField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
            }
            ToolButton {
                id: refreshButton
                objectName: "refreshButton"
                icon.source: "qrc:/quillora/icons/arrow-counterclockwise.svg"
                icon.color: Theme.systemLabel
                Accessible.name: qsTr("刷新")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("刷新")
                onClicked: apps.refresh()
                background: Rectangle {
                    implicitWidth: 34
                    implicitHeight: 34
                    radius: 8
                    color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
                    opacity: refreshButton.down ? 1 : 0.6
                }
            }
        }

        Gallery {
            id: gallery
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: apps
            loading: apps.loading
            fading: true
            clearsFocus: false
        }
    }

    Shortcut {
        // The linter of this Qt cannot see StandardKey, a value type's enumeration, in scope.
        sequences: [StandardKey.Refresh] // qmllint disable unqualified
        onActivated: screen.apps.refresh()
    }
}
