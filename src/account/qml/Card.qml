import QtQuick
import QtQuick.Controls
import QtQuick.Particles
import Quillora.Account
import Quillora.Ui

// One action card of the profile panel. A card with confetti shows a red dot until its first
// tap and bursts on every tap. Its counts live only as long as the card: the panel builds new
// cards whenever the stored user changes.
ScaleButton {
    id: card

    // name, text (or undefined), icon ("" for none), confetti (bool)
    property var entry: ({ name: "", text: undefined, icon: "", confetti: false })
    property real dotlength: 10
    property int count: 0
    readonly property bool hasConfetti: !!entry.confetti
    readonly property bool dotShown: count === 0 && hasConfetti
    signal tapped()

    objectName: "card-" + entry.name
    Accessible.name: entry.name
    width: 165
    height: 165

    function tap() {
        count += 1
        tapped()
    }
    onClicked: tap()

    Rectangle {
        width: card.width
        height: card.height
        radius: 15
        color: Theme.deepNavy

        Label {
            id: title
            objectName: "cardTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            // The name is the key of the card's title in the account texts' table.
            text: AccountSession.text(card.entry.name)
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Medium

            RedDotWithWhiteBorder {
                objectName: "cardDot"
                visible: card.dotShown
                dotColor: "red"
                dotFrame: Qt.size(card.dotlength, card.dotlength)
                borderWidth: 0
                x: parent.width + card.dotlength - width / 2
                y: -5
            }
        }

        Item {
            anchors.top: title.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 12

            Image {
                objectName: "cardIcon"
                anchors.fill: parent
                visible: card.entry.icon !== ""
                source: card.entry.icon
                sourceSize.width: 120
                sourceSize.height: 120
                fillMode: Image.PreserveAspectFit
            }
            Label {
                objectName: "cardText"
                anchors.fill: parent
                visible: card.entry.icon === "" && card.entry.text !== undefined
                text: card.entry.text !== undefined ? card.entry.text : ""
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 50
                font.weight: Font.Medium
                fontSizeMode: Text.Fit
                minimumPixelSize: 10
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // One burst of 20 pieces per tap, thrown up in a 60° fan and raining down.
    ParticleSystem {
        id: confetti
        anchors.centerIn: parent
        width: 1
        height: 1
        running: card.hasConfetti

        ItemParticle {
            fade: true
            delegate: Rectangle {
                readonly property var colours: ["blue", "red", "green", "yellow", "pink", "purple", "orange"]
                readonly property int shape: Math.floor(Math.random() * 5)
                width: shape === 3 ? 4 : 10
                height: 10
                radius: shape === 0 ? 5 : shape === 4 ? 3 : 0
                rotation: Math.random() * 360
                color: colours[Math.floor(Math.random() * colours.length)]
            }
        }
        Emitter {
            id: burst
            enabled: false
            lifeSpan: 1500
            size: 10
            velocity: AngleDirection {
                angle: 270
                angleVariation: 30
                magnitude: 300
                magnitudeVariation: 120
            }
            acceleration: PointDirection { y: 600 }
        }
    }
    onCountChanged: {
        if (hasConfetti && count > 0)
            burst.burst(20)
    }
}
