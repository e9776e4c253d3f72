import QtQuick
import Quillora.Hud

// A stand-alone named container, for places that host one without a view of their own.
Item {
    id: holder

    required property string name
    property var configuration: Hud.hudContainerConfiguration

    OverlayContainer {
        anchors.fill: parent
        containerName: holder.name
        configuration: holder.configuration
    }
}
