import QtQuick
import Quillora.Hud

// The content of one presented sheet with its own HUD container.
Item {
    id: body

    required property ShowSheetModel modelData
    readonly property ShowSheetModel sheetModel: modelData
    // Taken once: the model may be gone by the time the body leaves.
    readonly property string containID: sheetModel ? sheetModel.containID : ""
    property string targetName
    readonly property Item content: loader.item as Item
    readonly property alias container: sheetContainer

    implicitWidth: content ? content.implicitWidth : 0
    implicitHeight: content ? content.implicitHeight : 0

    Loader {
        id: loader
        anchors.fill: parent
        onLoaded: {
            if (body.sheetModel.sheetContent.component) {
                const properties = body.sheetModel.sheetContent.properties
                for (const key in properties)
                    item[key] = properties[key]
            }
        }
    }

    OverlayContainer {
        id: sheetContainer
        anchors.fill: parent
        z: 1
        containerName: body.containID
        configuration: Hud.hudContainerConfiguration
    }

    Component.onCompleted: {
        const content = sheetModel.sheetContent
        if (content.component)
            loader.sourceComponent = content.component
        else
            loader.setSource(content.source, content.properties)
        sheetModel.previousContainID = Hud.hudContainerName
        targetName = containID
        Hud.push(targetName)
    }
    Component.onDestruction: {
        // Whatever order sheets and screens leave in, banners go back to the target below.
        Hud.remove(targetName)
        if (sheetModel)
            sheetModel.presented = false
    }
}
