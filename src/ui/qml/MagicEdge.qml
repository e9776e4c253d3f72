pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Quillora.Ui

// A progressive edge blur over `source` (which this hides, keeping its place): sharp below
// the line fullBlurLength + progressiveBlurLength under the top of the space, blurred in
// growing steps above it, and at the full radius in the top band. `minY` is the source's top
// in that space (for a scrolled list, bind it to the scroll position).
Item {
    id: root

    required property Item source
    property real minY: 0
    property real blurRadius: 10
    property real fullBlurLength: 20
    property real progressiveBlurLength: 40
    readonly property int steps: Kit.magicEdgeSteps(progressiveBlurLength)
    readonly property real sharpFrom: progressiveBlurLength + fullBlurLength - minY
    readonly property real bandHeight: progressiveBlurLength / steps
    property alias bands: bandRepeater

    x: source ? source.x : 0
    y: source ? source.y : 0
    width: source ? source.width : 0
    height: source ? source.height : 0

    Binding {
        target: root.source
        property: "opacity"
        value: 0
    }

    component Slice: ShaderEffectSource {
        required property real sliceTop
        required property real sliceHeight
        sourceItem: root.source
        hideSource: false
        live: true
        y: Math.max(0, sliceTop)
        width: root.width
        height: Math.max(0, Math.min(root.height, sliceTop + sliceHeight) - y)
        sourceRect: Qt.rect(0, y, width, height)
        visible: height > 0
    }

    Slice {
        sliceTop: root.sharpFrom
        sliceHeight: root.height
    }
    Repeater {
        id: bandRepeater
        model: root.steps
        Item {
            id: band
            required property int index
            readonly property real bandTop: root.sharpFrom - (index + 1) * root.bandHeight
            readonly property real bandBlur: index * root.blurRadius / root.steps
            anchors.fill: parent
            Slice {
                id: slice
                sliceTop: band.bandTop
                sliceHeight: root.bandHeight + 2
                visible: band.bandBlur === 0 || GraphicsInfo.api === GraphicsInfo.Software
            }
            FastBlur {
                x: slice.x
                y: slice.y
                width: slice.width
                height: slice.height
                source: slice
                radius: band.bandBlur
                visible: band.bandBlur > 0 && slice.height > 0 && GraphicsInfo.api !== GraphicsInfo.Software
            }
        }
    }
    Slice {
        id: full
        sliceTop: -root.minY
        sliceHeight: root.fullBlurLength
        visible: GraphicsInfo.api === GraphicsInfo.Software
    }
    FastBlur {
        x: full.x
        y: full.y
        width: full.width
        height: full.height
        source: full
        radius: root.blurRadius
        visible: full.height > 0 && GraphicsInfo.api !== GraphicsInfo.Software
    }
}
