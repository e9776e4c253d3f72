import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui

// A titled group of settings rows with an optional footer text.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: box.data

    spacing: 6

    Label {
        Layout.leftMargin: 4
        text: section.header
        color: Theme.systemLabel
        opacity: 0.6
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.bold: true
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 24
        radius: 10
        color: Theme.sectionBackground

        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: section.footer.length > 0
        text: section.footer
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.systemLabel
        opacity: 0.6
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
