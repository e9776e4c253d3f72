import QtQuick
import Quillora.Foundation
import Quillora.Ui
import Quillora.Window

// The window's sheets and its image viewer, all hidden at start. Kept in a file of their own so
// that the window's first frame neither makes nor compiles them (their settings pages, sliders,
// switches and navigation stack) before the root view asks for them.
Item {
    id: parts
    // Bound by the root view, whose ids this file does not see.
    property bool signInRequired: false
    property url viewerImageUrl
    WindowSheet {
        objectName: "characterSheet"
        registeredSheet: WindowRegistry.CharacterPicker
        shown: GlobalKeys.showCharactorSelectView
        onDismissed: GlobalKeys.showCharactorSelectView = false
    }
    WindowSheet {
        objectName: "agentSheet"
        registeredSheet: WindowRegistry.Agent
        shown: GlobalKeys.showAutoGPTView
        onDismissed: GlobalKeys.showAutoGPTView = false
    }
    WindowSheet {
        objectName: "settingsSheet"
        // Made afresh each time it opens, so it shows the values stored then; its pages sit
        // on a navigation stack of their own, read from their file only then.
        source: "SettingsNavigation.qml"
        shown: GlobalKeys.showSettings
        onDismissed: GlobalKeys.showSettings = false
    }
    WindowSheet {
        objectName: "signInSheet"
        registeredSheet: WindowRegistry.SignIn
        shown: parts.signInRequired
        // It closes only when a user is stored.
        locked: true
    }

    ImageViewer {
        objectName: "imageViewer"
        imageUrl: parts.viewerImageUrl
    }
}
