import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillora.Ui
import Quillora.Screens

// The gallery's grid over a gallery model: as many columns as fit (90 to 200 wide), tiles 110
// high, 10 apart. A tap opens the app as a new bot in the detail column. "暂无精选" stands
// for an empty list (not for a search without matches); while `loading`, an indicator shows
// over the grid instead.
Item {
    id: gallery

    required property GalleryModel model
    property bool loading: false
    // Cards fade in and out as the list changes.
    property bool fading: false
    // A tap takes the keyboard from any text field first.
    property bool clearsFocus: true
    readonly property alias grid: grid

    readonly property real spacing: 10
    readonly property real margin: 12
    readonly property real usableWidth: Math.max(0, width - 2 * margin)
    readonly property int columns: Math.max(1, Math.floor((usableWidth + spacing) / (90 + spacing)))
    readonly property real columnWidth: Math.min(200, Math.max(0, (usableWidth - (columns - 1) * spacing) / columns))

    function open(row) {
        if (gallery.clearsFocus && gallery.Window.activeFocusItem)
            gallery.Window.activeFocusItem.focus = false
        gallery.model.open(row)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    GridView {
        id: grid
        // A highlight chasing the current row's size would keep the window drawing.
        highlightFollowsCurrentItem: false
        objectName: "galleryGrid"
        // Every cell carries the spacing on its right, the last column's too.
        x: gallery.margin
        width: gallery.usableWidth + gallery.spacing
        height: parent.height
        topMargin: 4
        bottomMargin: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cellWidth: gallery.columnWidth + gallery.spacing
        cellHeight: 110 + gallery.spacing
        model: gallery.model
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: GalleryCard {
            required property int index
            objectName: "galleryCard"
            width: gallery.columnWidth
            height: 110
            onTapped: gallery.open(index)
        }

        populate: Transition {
            enabled: gallery.fading
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        add: Transition {
            enabled: gallery.fading
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        remove: Transition {
            enabled: gallery.fading
            NumberAnimation { property: "opacity"; to: 0; duration: 200 }
        }
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: gallery.loading
        visible: running
    }
    Label {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: !gallery.loading && gallery.model.totalCount === 0
        text: qsTr("暂无精选")
        color: Theme.systemLabel
        opacity: 0.6
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }
}
