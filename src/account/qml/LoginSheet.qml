import QtQuick
import Quillora.Account

// The main window's own login sheet, shown while nobody is signed in.
AccountWebSheet {
    url: AccountSession.loginPageAddress
    mainWindowSheet: true
    // The sheet closes only for a stored user, so "退出" leaves the program.
    exitHandler: () => AccountSession.quitProgram()
}
