pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui

// Four text tabs spread across a row with an underline that moves to the tapped tab and takes
// its width, linearly. The index is clamped to 0–3; a tab without a measured frame yet has
// the frame its creator passed, and a missing one is zero wide.
Item {
    id: root

    property int activeIdx: 0
    property var bindedWidths: [Qt.rect(0, 0, 0, 0), Qt.rect(0, 0, 0, 0), Qt.rect(0, 0, 0, 0), Qt.rect(0, 0, 0, 0)]
    property var titles: ["Tweets", "Tweets & Replies", "Media", "Likes"]
    property bool animated: true
    readonly property int shownIdx: Math.max(0, Math.min(3, activeIdx))
    readonly property rect activeFrame: bindedWidths && bindedWidths.length > shownIdx && bindedWidths[shownIdx]
                                        ? bindedWidths[shownIdx] : Qt.rect(0, 0, 0, 0)
    property alias underline: underline
    property alias tabs: tabRepeater

    implicitWidth: 500
    implicitHeight: 50 + 8 + 2

    FontMetrics {
        id: metrics
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }
    Row {
        id: row
        x: 10
        height: 50
        spacing: {
            let used = 0;
            for (const title of root.titles)
                used += Math.ceil(metrics.advanceWidth(qsTr(title)));
            return Math.max(8, (root.width - 20 - used) / Math.max(1, root.titles.length - 1));
        }
        Repeater {
            id: tabRepeater
            model: root.titles
            Text {
                id: tab
                required property int index
                required property string modelData
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr(modelData)
                color: index === root.shownIdx ? Theme.systemLabel
                                               : Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.5)
                font: metrics.font
                onXChanged: report()
                onWidthChanged: report()
                Component.onCompleted: report()
                function report() {
                    let frames = root.bindedWidths ? root.bindedWidths.slice() : [];
                    while (frames.length < 4)
                        frames.push(Qt.rect(0, 0, 0, 0));
                    frames[index] = Qt.rect(x, y, width, height);
                    root.bindedWidths = frames;
                }
                TapHandler {
                    onTapped: root.activeIdx = tab.index
                }
            }
        }
    }
    Rectangle {
        id: underline
        x: row.x + root.activeFrame.x
        y: row.height + 8
        width: root.activeFrame.width
        height: 2
        color: Theme.systemLabel
        Behavior on x { enabled: root.animated; NumberAnimation { duration: 350 } }
        Behavior on width { enabled: root.animated; NumberAnimation { duration: 350 } }
    }
}
