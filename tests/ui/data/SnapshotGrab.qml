import QtQuick
import Quillora.Ui

// An export copy whose height a binding of its own follows, as the conversation's copy has. The
// snapshot is started from C++, so no script runs while its bands are grabbed.
Item {
    id: root

    property var picture
    property bool done: false
    property real followed: list.height + 0

    width: 120
    height: 200

    function start() {
        list.snapshot("qrc:/quillora/icons/quillora.svg", image => {
            root.picture = image;
            root.done = true;
        });
    }

    ExportableList {
        id: list
        width: 120
        bandLimit: 50
        model: 4
        delegate: Rectangle {
            required property int index
            width: 120
            height: 30
            Rectangle {
                width: 60
                height: 30
                color: index % 2 ? "red" : "blue"
            }
        }
    }
}
