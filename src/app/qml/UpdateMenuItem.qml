import QtQuick
import QtQuick.Controls
import Quillora.App

// The application menu's update check, made from its own file as the menu first opens.
MenuItem {
    required property CheckForUpdatesViewModel updateCheck

    objectName: "checkForUpdates"
    text: updateCheck.title
    enabled: updateCheck.canCheckForUpdates
    onTriggered: updateCheck.checkForUpdates()
}
