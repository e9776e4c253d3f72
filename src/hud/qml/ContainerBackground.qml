import QtQuick
import Quillora.Hud

// What a container draws behind its views: a colour, a material, any view, or nothing.
Item {
    id: background

    property hudBackground style
    property bool fades: true
    property bool shown: true
    property bool tapEnabled: false
    signal tapped()

    // Material strengths as translucent fills over the window colour.
    function materialOpacity(material: int): real {
        switch (material) {
        case HudValue.UltraThin: return 0.35
        case HudValue.Thin: return 0.5
        case HudValue.Thick: return 0.82
        case HudValue.UltraThick: return 0.92
        }
        return 0.7
    }

    opacity: shown ? 1 : 0
    Behavior on opacity {
        enabled: background.fades
        NumberAnimation { duration: 200 }
    }

    SystemPalette { id: palette }

    Rectangle {
        anchors.fill: parent
        visible: background.style.kind === HudValue.ColorBackground || background.style.kind === HudValue.BlurBackground
        color: background.style.kind === HudValue.ColorBackground ? background.style.color
               : Qt.rgba(palette.window.r, palette.window.g, palette.window.b,
                         background.materialOpacity(background.style.material))
    }

    Loader {
        anchors.fill: parent
        active: background.style.kind === HudValue.ViewBackground
        source: active && String(background.style.source) ? background.style.source : ""
        sourceComponent: active && !String(background.style.source) ? background.style.component : undefined
    }

    // A drawn background takes the taps on it, as a visible surface does; a clear one lets
    // them through unless it dismisses on tap.
    TapHandler {
        enabled: background.visible && (background.tapEnabled
                                         || (background.style.kind !== HudValue.DisabledBackground && background.style.kind !== HudValue.NoBackground))
        gesturePolicy: TapHandler.WithinBounds
        onTapped: {
            if (background.tapEnabled)
                background.tapped()
        }
    }
}
