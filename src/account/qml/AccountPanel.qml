import QtQuick
import Quillora.Account

// What the user banner opens: the profile panel for a signed-in user, otherwise the login
// page. Chosen from the stored user when the sheet is built, not bound to it.
Item {
    id: panel

    property url logo
    readonly property bool showsProfile: choice.profile
    readonly property Item content: loader.item as Item

    implicitWidth: content ? content.implicitWidth : 500
    implicitHeight: content ? content.implicitHeight : 500

    QtObject {
        id: choice
        property bool profile: false
    }

    Loader {
        id: loader
        anchors.fill: parent
    }
    // Set from here: what a Loader makes sees none of this file's ids.
    Binding {
        target: loader.item
        property: "logo"
        value: panel.logo
        when: panel.showsProfile && loader.item !== null
    }

    Component {
        id: profile
        UserView {}
    }
    Component {
        id: loginPage
        AccountWebSheet {
            url: AccountSession.loginPageAddress
            exitHandler: () => AccountSession.closeSheet()
        }
    }

    Component.onCompleted: {
        choice.profile = AccountSession.signedIn
        loader.sourceComponent = choice.profile ? profile : loginPage
    }
}
