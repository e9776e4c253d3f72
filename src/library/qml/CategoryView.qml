pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui

// One category row: its title with the number of robots, then its cards side by side, the row's
// ends fading into the background. Cards are made as they scroll into view.
Column {
    id: row

    required property string name
    required property string title
    required property var robots
    signal robotTapped(int key)
    // The keys came to this row's cards: the browser brings it into sight.
    signal keysCame(Item shown)

    readonly property alias cards: cards
    spacing: 8


    Label {
        objectName: "categoryTitle"
        x: 16
        topPadding: 12
        width: row.width - 32
        text: row.title
        elide: Text.ElideRight
        color: Theme.systemLabel
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.bold: true
    }

    Item {
        width: row.width
        height: cards.height

        ListView {
            id: cards
            // A highlight chasing the current row's size would keep the window drawing.
            highlightFollowsCurrentItem: false
            objectName: "categoryCards"
            width: parent.width
            // As tall as the tallest card made so far: cards are made lazily.
            property real tallest: 0
            height: tallest + 12
            orientation: ListView.Horizontal
            spacing: 10
            leftMargin: 16
            rightMargin: 16
            cacheBuffer: 600
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: row.robots
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

            // One Tab stop a row: the arrows walk its cards, Return or Space opens the one the
            // keys are on.
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus) row.keysCame(row)
            // Without a highlight to follow, the row scrolls to the card the keys move to.
            onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space)
                    return
                if (cards.currentIndex >= 0 && cards.currentIndex < row.robots.length)
                    row.robotTapped(row.robots[cards.currentIndex].key)
                event.accepted = true
            }

            delegate: Item {
                id: wrapper
                required property var modelData
                required property int index
                objectName: "robotCard"
                // Room around the card for the ring the keys show.
                width: face.width
                height: face.height + 10
                onHeightChanged: cards.tallest = Math.max(cards.tallest, height)
                Component.onCompleted: cards.tallest = Math.max(cards.tallest, height)

                // A soft edge below the card in place of a blurred shadow per card.
                Rectangle {
                    x: face.x - 1
                    y: face.y + 1
                    width: face.width + 2
                    height: face.height + 2
                    radius: 11
                    color: Qt.rgba(0, 0, 0, 0.18)
                }
                Rectangle {
                    id: face
                    objectName: "robotCardFace"
                    y: 4
                    width: robot.implicitWidth + 24
                    height: robot.implicitHeight + 24
                    radius: 10
                    color: wrapper.modelData.color
                    RobotRow {
                        id: robot
                        x: 12
                        y: 12
                        name: wrapper.modelData.name
                        signature: wrapper.modelData.signature
                        prompt: wrapper.modelData.prompt
                        emoji: wrapper.modelData.emoji
                        hasEmoji: wrapper.modelData.hasEmoji
                        tint: face.color
                        onTapped: row.robotTapped(wrapper.modelData.key)
                    }
                    // The row gives its keys to the card they are on. Apart from the card and
                    // in the text's colour: the brand's orange vanishes beside orange cards.
                    FocusMark {
                        objectName: "cardFocusMark"
                        target: wrapper
                        anchors.margins: -4
                        radius: 14
                        border.color: Theme.systemLabel
                    }
                }
            }
        }

        EdgeFade {
            anchors.fill: cards
            fadeWidth: 20
            // Into the background itself, so the ends do not show as bars in dark mode.
            color: Qt.rgba(Theme.appBkgColor.r, Theme.appBkgColor.g, Theme.appBkgColor.b, 0.7)
        }
    }
}
