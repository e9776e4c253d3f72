import QtQuick
import Quillora.Account

// The main window's own login sheet, shown while nobody is signed in.
AccountWebSheet {
    url: AccountSession.loginPageAddress
    mainWindowSheet: true
}
