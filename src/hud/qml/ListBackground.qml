import QtQuick
import Quillora.Hud

// The one background of a container that lays its views out in a row or a column, shown while
// it holds views.
ContainerBackground {
    id: background

    required property OverlayContainer container

    objectName: "containerBackground"
    visible: !container.stacking && container.layout.backgroundStyle.kind !== HudValue.NoBackground
    style: container.layout.backgroundStyle
    fades: container.layout.backgroundTransition === HudValue.Opacity
    // Bound once made, so the first views fade it in as every later one does.
    shown: false
    Component.onCompleted: shown = Qt.binding(() => background.container.handler.count > 0)
    tapEnabled: container.layout.tapToDismiss
    onTapped: container.handler.dismissShowingFromBackground()
}
