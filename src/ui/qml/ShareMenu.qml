import QtQuick
import QtQuick.Controls
import Quillora.Ui

// "分享": the sharing services the desktop offers for a text or a written file.
Menu {
    id: root

    property string text
    property url file
    readonly property var services: file.toString().length > 0 ? SharingServices.servicesForFile(file)
                                                               : SharingServices.servicesForText(text)
    signal shared(int service, bool sent)

    title: qsTr("分享")

    Instantiator {
        model: root.services
        delegate: MenuItem {
            required property var modelData
            text: modelData.title
            onTriggered: {
                const sent = root.file.toString().length > 0 ? SharingServices.shareFile(modelData.service, root.file)
                                                             : SharingServices.shareText(modelData.service, root.text);
                root.shared(modelData.service, sent);
            }
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
