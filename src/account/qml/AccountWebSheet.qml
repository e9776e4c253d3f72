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
    // Made once the address is known; it goes with the sheet.
    property Item page: null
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

    Component {
        id: pageComponent
        ExitWebPageView {
            anchors.fill: parent
        }
    }

    Component.onCompleted: {
        session = AccountSession.startSession(mainWindowSheet)
        address = session.address(url)
        handers = handlers(session)
        const made = pageComponent.createObject(sheet, { url: address, handers: handers, exitHandler: exitHandler })
        made.handers = Qt.binding(() => sheet.handers)
        made.exitHandler = Qt.binding(() => sheet.exitHandler)
        page = made
    }
    Component.onDestruction: {
        if (session)
            session.end()
    }
}
