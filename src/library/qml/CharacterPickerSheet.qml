import Quillora.Window

// The window's character picker: a tap starts a chat with the robot. The browser is 700 wide
// here, and the sheet widens to hold it.
CharactorsView {
    readonly property real sheetWidth: 700
    pushType: Pages.Create
}
