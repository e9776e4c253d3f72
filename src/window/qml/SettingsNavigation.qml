import QtQuick
import Quillora.Ui
import Quillora.Window

// The settings sheet's content: the settings page on a navigation stack of its own, and the
// pages it pushes there.
EmbedNavigation {
    objectName: "settingsNavigation"
    initialItem: Component {
        SettingsView {}
    }
    // A page pushed on the sheet's navigation stack.
    destinationView: Component {
        PageColumn {
            property var destination
            property NavigationStackPathManager pathManager
            page: destination
        }
    }
}
