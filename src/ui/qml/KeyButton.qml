import QtQuick
import QtQuick.Controls

// A button that Return and Enter press too, as Space does, while it has the keys: what a
// desktop user expects of a dialog's or sheet's buttons.
Button {
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
