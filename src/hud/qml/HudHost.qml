import QtQuick
import Quillora.Hud

// What the main window lays over its content: the application's sheet, and outside it the
// application's HUD container "AppContainer".
Item {
    id: host

    readonly property alias sheetPresenter: presenter
    readonly property alias appContainer: appContainer

    anchors.fill: parent

    SheetPresenter {
        id: presenter
    }

    OverlayContainer {
        id: appContainer
        objectName: "windowBanners"
        anchors.fill: parent
        containerName: Hud.appContainerName
        configuration: Hud.hudContainerConfiguration
    }

    Component.onCompleted: Hud.setBase(Hud.appContainerName)
}
