pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The circular user picture with a white ring and a soft shadow. Until the picture has loaded,
// and when it cannot be loaded, the logo shows on white. The edit badge, when editable, only
// asks for the editor (editRequested); nothing here ever closes it.
Item {
    id: root

    property url url
    property size size: Qt.size(40, 40)
    property bool editable: false
    property url logo
    readonly property bool loaded: picture.status === Image.Ready
    signal editRequested()

    implicitWidth: size.width
    implicitHeight: size.height
    width: size.width
    height: size.height

    // A soft grey shadow of plain circles, so it shows with every renderer.
    Repeater {
        model: 5
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: root.width + 4 * (index + 1)
            height: width
            radius: width / 2
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3 / 5)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "white"
        visible: !root.loaded
        QuilloraICONView {
            objectName: "avatarPlaceholder"
            anchors.centerIn: parent
            logo: root.logo
            size: Qt.size(root.size.width * 0.7, root.size.height * 0.7)
        }
    }
    // Cut round while the picture shows at all: the cut is a layer, a render pass of its own,
    // and the window's first frame shows the placeholder.
    RoundedClip {
        objectName: "avatarClip"
        anchors.fill: parent
        radius: picture.opacity > 0 ? width / 2 : 0
        Image {
            id: picture
            objectName: "avatarPicture"
            anchors.fill: parent
            source: root.url
            sourceSize.width: Math.round(root.size.width)
            sourceSize.height: Math.round(root.size.height)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            opacity: root.loaded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: "white"
        border.width: 2.5
    }

    AbstractButton {
        id: badge
        objectName: "avatarEditBadge"
        visible: root.editable
        enabled: root.editable
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 10
        Accessible.name: qsTr("修改资料")
        ToolTip.visible: hovered
        ToolTip.text: qsTr("修改资料")
        background: Rectangle {
            radius: width / 2
            color: Theme.appBkgColor
        }
        contentItem: Item {
            implicitWidth: 20
            implicitHeight: 20
            // Drawn in the alert red.
            Image {
                anchors.fill: parent
                source: "qrc:/quillora/account/pencil-line.svg"
                sourceSize.width: 40
                sourceSize.height: 40
            }
        }
        onClicked: root.editRequested()
    }
}
