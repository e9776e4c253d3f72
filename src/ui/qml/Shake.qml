import QtQuick
import Quillora.Ui

// The sideways shake: animate `animatableData` from n to n + 1 to swing `shakesPerUnit`
// half-waves and come back to rest.
Translate {
    property real amount: 10
    property int shakesPerUnit: 3
    property real animatableData: 0
    x: Kit.shakeOffset(amount, shakesPerUnit, animatableData)
}
