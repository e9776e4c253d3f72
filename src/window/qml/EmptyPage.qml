import QtQuick

// The screen of a page that shows nothing of its own (a Markdown page: its text is not shown).
Item {
    required property var page
}
