import QtQuick
import Quillora.Ui

// The translucent material of a sidebar or selection: a fill that lets what lies behind show.
Rectangle {
    property bool emphasized: false
    color: Theme.dark ? Qt.rgba(0.16, 0.16, 0.18, emphasized ? 0.85 : 0.7)
                      : Qt.rgba(0.96, 0.96, 0.97, emphasized ? 0.85 : 0.7)
}
