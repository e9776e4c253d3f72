import QtQuick
import Quillora.Ui

// One course: its name in bold over its description (at most four lines), white on the
// course's colour.
RoundedBackground {
    id: card

    required property string mainTitle
    required property string subTitle
    required property url url
    signal tapped()

    radius: 6
    Accessible.role: Accessible.Button
    Accessible.name: card.mainTitle
    Accessible.onPressAction: card.tapped()

    Column {
        width: card.width - card.leadingInset - card.trailingInset
        spacing: 6
        Text {
            objectName: "courseTitle"
            width: parent.width
            text: card.mainTitle
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "courseDescription"
            width: parent.width
            text: card.subTitle
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }

    TapHandler {
        onTapped: card.tapped()
    }
}
