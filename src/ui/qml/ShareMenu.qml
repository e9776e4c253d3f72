import QtQuick
import QtQuick.Controls
import Quillora.Ui

// "分享": the sharing services the desktop offers for a text or a written file.
Menu {
    id: root

    property string text
    property url file
    // A function that writes the file when an entry is picked and answers its url (empty when
    // it could not): the file is made only when it is really shared.
    property var fileProvider: null
    readonly property bool sharesFile: String(file).length > 0 || fileProvider !== null
    // The desktop is asked for its services (over the bus, waiting) only once the menu is about
    // to show: menus are made with their screens, before the window's first frame.
    property bool asked: false
    readonly property var services: !asked ? []
                                   : sharesFile ? SharingServices.servicesForFile(String(file).length > 0 ? file : "file:///")
                                                : SharingServices.servicesForText(text)
    signal shared(int service, bool sent)

    title: qsTr("分享")
    onAboutToShow: asked = true

    Instantiator {
        model: root.services
        delegate: MenuItem {
            required property var modelData
            text: modelData.title
            onTriggered: {
                if (!root.sharesFile) {
                    root.shared(modelData.service, SharingServices.shareText(modelData.service, root.text));
                    return;
                }
                const target = root.fileProvider ? root.fileProvider() : root.file;
                const sent = target.toString().length > 0 && SharingServices.shareFile(modelData.service, target);
                root.shared(modelData.service, sent);
            }
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }

    // A desktop that offers no service gets a line that says so, not an empty box.
    MenuItem {
        objectName: "noServices"
        readonly property bool shown: root.asked && root.services.length === 0
        text: qsTr("没有可用的分享方式")
        enabled: false
        visible: shown
        height: shown ? implicitHeight : 0
    }
}
