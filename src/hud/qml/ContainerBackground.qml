import QtQuick

// What a container draws behind its views: a colour, a material, any view, or nothing.
Item {
    id: background

    property var style: ({ kind: "disable" })
    property bool fades: true
    property bool shown: true
    property bool tapEnabled: false
    signal tapped()

    // Material strengths as translucent fills over the window colour.
    readonly property var materialOpacity: ({ ultraThin: 0.35, thin: 0.5, regular: 0.7, thick: 0.82, ultraThick: 0.92 })

    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: background.fades
        NumberAnimation { duration: 200 }
    }

    SystemPalette { id: palette }

    Rectangle {
        anchors.fill: parent
        visible: background.style.kind === "color" || background.style.kind === "blur"
        color: background.style.kind === "color" ? background.style.color
               : Qt.rgba(palette.window.r, palette.window.g, palette.window.b,
                         background.materialOpacity[background.style.material] || 0.7)
    }

    Loader {
        anchors.fill: parent
        active: background.style.kind === "view"
        source: active && background.style.source ? background.style.source : ""
        sourceComponent: active && !background.style.source.toString() ? background.style.component : undefined
    }

    // A drawn background takes the taps on it, as a visible surface does; a clear one lets
    // them through unless it dismisses on tap.
    TapHandler {
        enabled: background.visible && (background.tapEnabled
                                         || (background.style.kind !== "disable" && background.style.kind !== "none"))
        gesturePolicy: TapHandler.WithinBounds
        onTapped: {
            if (background.tapEnabled)
                background.tapped()
        }
    }
}
