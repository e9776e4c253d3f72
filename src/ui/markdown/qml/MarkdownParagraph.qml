import QtQuick
import Quillora.Ui

// A paragraph: its inline text; its pictures follow it as items of their own.
MarkdownText {
    property string richText
    text: richText
}
