import QtQuick
import Quillora.Ui

// A non-virtualised copy of a list's rows, laid behind the list, that a snapshot is taken of.
// It is the export target while it exists. snapshot() grabs it in bands within the texture
// limit and hands the composed picture (a null one when nothing was grabbed, null while another
// snapshot runs) to the callback, which must put it in a property before anything else runs (a
// picture in a script variable is let go of when the next binding evaluation ends).
Item {
    id: root

    required property var model
    required property Component delegate
    property real spacing: 0
    // What the rows lie on in their list. Rows with see-through backgrounds need it under them
    // in the picture too: over the picture's white, dark rows turned pale and their text unreadable.
    property color color: "transparent"
    property int bandLimit: 4096
    readonly property real contentHeight: rows.height
    property bool busy: false

    z: -1
    height: band.height

    Item {
        id: band
        width: root.width
        height: rows.height
        clip: true
        Rectangle {
            anchors.fill: parent
            color: root.color
        }
        Column {
            id: rows
            width: root.width
            spacing: root.spacing
            Repeater {
                model: root.model
                delegate: root.delegate
            }
        }
    }

    SnapshotBands { id: grabbed }

    function snapshot(iconUrl, callback) {
        if (busy) {
            // The snapshot under way keeps its bands; this one gets no picture.
            callback(null);
            return;
        }
        if (rows.height <= 0 || width <= 0) {
            callback(grabbed.compose(iconUrl));
            return;
        }
        busy = true;
        grabbed.clear();
        const limit = Math.max(1, Math.floor(bandLimit / Math.max(1, Screen.devicePixelRatio)));
        const total = rows.height;
        let offset = 0;
        const finish = () => {
            rows.y = 0;
            band.height = Qt.binding(() => rows.height);
            busy = false;
            callback(grabbed.compose(iconUrl));
        };
        const fail = () => {
            grabbed.clear();
            finish();
        };
        const next = () => {
            if (offset >= total) {
                finish();
                return;
            }
            band.height = Math.min(limit, total - offset);
            rows.y = -offset;
            const ok = band.grabToImage(result => {
                // Taken over at once: see SnapshotBands.
                if (!grabbed.add(result.image)) {
                    fail();
                    return;
                }
                offset += band.height;
                next();
            });
            if (!ok)
                fail();
        };
        next();
    }

    Component.onCompleted: ExportTarget.target = root
    Component.onDestruction: ExportTarget.release(root)
}
