import QtQuick
import QtTest
import Quillora.Ui

Item {
    id: root
    width: 1000
    height: 940

    Loader {
        id: loader
        anchors.fill: parent
        source: testDataFolder + "/CountingGallery.qml"
    }

    Component {
        id: bareFlip
        ThreeDimensionalRotationEffect {
            fromFrame: Qt.size(100, 150)
            toFrame: Qt.size(300, 450)
        }
    }

    TestCase {
        name: "Counting"
        when: windowShown && loader.status === Loader.Ready
        readonly property var g: loader.item

        function init() { failOnWarning(/.*/) }

        function test_stepperAtMinimum() {
            const step = g.step
            compare(step.count, 1)
            verify(!g.stepper.minusButton.enabled)
            mouseClick(g.stepper.plusButton)
            compare(step.count, 2)
            compare(step.direction, StepperStep.Bottom)
            verify(g.stepper.minusButton.enabled)
            mouseClick(g.stepper.minusButton)
            compare(step.count, 1)
            compare(step.direction, StepperStep.Top)
            verify(!g.stepper.minusButton.enabled)
            // A count below the minimum set by the owner: minus stays off, plus lifts it to the minimum.
            step.count = -5
            verify(!g.stepper.minusButton.enabled)
            mouseClick(g.stepper.plusButton)
            compare(step.count, 1)
        }

        // Counts and minimums beyond 32 bits are carried whole, to the buttons and the card's report.
        function test_countsBeyond32Bits() {
            const step = g.step
            g.stepper.min = 3000000000
            step.count = 3000000001
            verify(g.stepper.minusButton.enabled)
            mouseClick(g.stepper.minusButton)
            compare(step.count, 3000000000)
            verify(!g.stepper.minusButton.enabled)
            mouseClick(g.stepper.plusButton)
            compare(step.count, 3000000001)
            compare(step.countText, "3000000001")
            g.stepper.min = 1
            step.count = 1

            const card = g.card
            card.step.count = 4999999999
            mouseClick(card.stepper.plusButton)
            mouseClick(card.confirmButton)
            compare(g.confirmed, ["点赞", 5000000000])
            card.flipped = true
            card.step.count = 1
        }

        function test_countCard() {
            const card = g.card
            compare(card.step.count, 1)
            verify(!card.stepper.minusButton.enabled)
            mouseClick(card.stepper.plusButton)
            mouseClick(card.stepper.plusButton)
            compare(card.step.count, 3)
            compare(card.flipped, true)
            mouseClick(card.confirmButton)
            compare(card.flipped, false)
            compare(g.confirmed, ["点赞", 3])
        }

        function test_cardFlip() {
            const flip = g.flip
            compare(flip.number, 0)
            compare(flip.card.width, 200)
            compare(flip.cornerRadius, 20)
            verify(flip.frontOnTop)
            mouseClick(flip)
            compare(g.flipped, true)
            compare(flip.cornerRadius, 14)
            tryCompare(flip, "number", 1)
            compare(flip.card.width, 300)
            compare(flip.card.height, 280)
            verify(!flip.frontOnTop)
            mouseClick(flip)
            tryCompare(flip, "number", 0)
            verify(flip.frontOnTop)
        }

        function test_flipHalfWay() {
            const flip = createTemporaryObject(bareFlip, root)
            compare(flip.number, 0)
            flip.number = 0.5
            compare(flip.cardWidth, 200)
            compare(flip.cardHeight, 300)
            verify(flip.frontOnTop)
            flip.number = 0.51
            verify(!flip.frontOnTop)
            const back = createTemporaryObject(bareFlip, root, { flipped: true })
            compare(back.number, 1)
            compare(back.cardWidth, 300)
            compare(back.cornerRadius, 14)
        }
    }
}
