import QtQuick
import Quillora.Account
import Quillora.Ui

// A page of the login site in a web-page sheet: the login page, the profile page or the
// account panel's login page. Each showing is one sign-in session whose state goes into the
// page's address; the session ends with the sheet, so a late callback of this page is refused.
Item {
    id: sheet

    property url url
    property var exitHandler: null
    // The main window's own login sheet hands back the supported schemes.
    property bool mainWindowSheet: false
    property SignInSession session: null
    readonly property Item page: loader.item as Item
    // Taken once, when the session starts: the page keeps its address after the session ends.
    property url address
    property var handers: ({})

    implicitWidth: page ? page.implicitWidth : 500
    implicitHeight: page ? page.implicitHeight : 500

    // One entry per scheme, each handing the URL to the session's callback handler.
    function handlers(session) {
        const map = {}
        for (const scheme of session.schemes)
            map[scheme] = url => sheet.session !== null && sheet.session.handle(url)
        return map
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: ExitWebPageView {
            url: sheet.address
            handers: sheet.handers
            exitHandler: sheet.exitHandler
        }
    }

    Component.onCompleted: {
        session = AccountSession.startSession(mainWindowSheet)
        address = session.address(url)
        handers = handlers(session)
        loader.active = true
    }
    Component.onDestruction: {
        if (session)
            session.end()
    }
}
