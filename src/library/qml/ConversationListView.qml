import QtQuick

// The conversation list's view as its rows see it. The rows come from their own file, compiled
// once the window's first frame is out, so what a row asks of the list's page goes through here.
ListView {
    // The conversation the detail column shows, by id.
    property string selectedId
    signal rowTapped(string botId)
    signal rowMenuRequested(Item row, real x, real y, string botId)
    // The handler sets the event's `accepted` where it moved the focus.
    signal rowTabPressed(Item row, int index, bool forward, var event)
}
