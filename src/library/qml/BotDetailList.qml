import QtQuick
import Quillora.Library

// The detail screen's one list. Its header and footer reach the detail through it: on this Qt a
// list's header cannot bind the ids of the file that holds the list.
ListView {
    property BotDetailPage detail
    // Takes the focus from the header's editors; the list itself would hand it back to them.
    property Item focusHolder
}
