pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillora.Ui
import Quillora.Library

// The gallery's grid over a gallery model: as many columns as fit (90 to 200 wide), tiles 110
// high, 10 apart. A tap opens the app as a new bot in the detail column. "暂无云端数据" stands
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
    // What the gallery publishes to its ancestors: every app it holds, whatever the search.
    readonly property int galleryAppsCount: model.totalCount

    readonly property real spacing: 10
    readonly property real margin: 12
    readonly property real usableWidth: Math.max(0, width - 2 * margin)
    readonly property int columns: Kit.adaptiveColumns(usableWidth, spacing)
    readonly property real columnWidth: Kit.adaptiveColumnWidth(usableWidth, spacing)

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

        populate: Fade { enabled: gallery.fading }
        add: Fade { enabled: gallery.fading }
        remove: Fade { enabled: gallery.fading; entering: false }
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
        text: qsTr("暂无云端数据")
        color: Theme.systemLabel
        opacity: 0.6
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }
}
