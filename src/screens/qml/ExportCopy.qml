pragma ComponentBehavior: Bound
import QtQuick
import Quillora.Ui
import Quillora.Screens

// The export's copy of the rows it was given, laid out whole for the picture; its width is
// the loader's.
ExportableList {
    id: copy

    // The rows as the page hands them out: one map per exchange.
    required property list<var> rows

    color: Theme.chatListBkgColor
    model: rows
    delegate: MessageRowView {
        required property var modelData
        width: copy.width
        rowId: modelData.id
        sendText: modelData.sendText
        responseText: modelData.responseText
        markdownContent: modelData.markdownContent
        usage: modelData.usage
        sendImageURLs: modelData.sendImageURLs
        responseImageURLs: modelData.responseImageURLs
        sendImage: modelData.sendImage
        responseImage: modelData.responseImage
        returnSuccess: modelData.returnSuccess
        responseError: modelData.responseError
        modelName: modelData.modelName
    }
}
