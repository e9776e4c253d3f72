import QtQuick
import QtQuick.Controls
import Quillora.Ui

// A plain-text editor that follows its text: in height (the text's wrapped height plus 28)
// or in width (the text's width plus 28, 20 high). No bounds: a caller that wants a maximum
// frames the view itself. The text stays the caller's: typing is reported by edited() and
// the caller writes it back, so a caller that resets its text always reaches the editor.
Item {
    id: root

    enum AutoSize { Width, Height }

    property string text
    signal edited(string text)
    property int auto: TextEditorView.Height
    // Width mode: the widest the editor may grow before the text wraps.
    property real availableWidth: Infinity
    property alias editor: editor
    readonly property real textEditorSize: auto === TextEditorView.Height ? mirror.height : mirror.width

    implicitWidth: auto === TextEditorView.Height ? 200 : textEditorSize
    implicitHeight: auto === TextEditorView.Height ? textEditorSize : 20

    // The mirror lays out the same text in the same font and draws nothing.
    Text {
        id: mirror
        width: root.auto === TextEditorView.Height ? root.width : Math.min(natural.implicitWidth, root.availableWidth)
        padding: 14
        text: editor.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: editor.font
        opacity: 0
    }
    Text {
        id: natural
        visible: false
        padding: 14
        text: editor.text
        textFormat: Text.PlainText
        font: editor.font
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.05)
    }
    TextArea {
        id: editor
        TextEditMenu { editor: root.editor }
        anchors.fill: parent
        padding: 14
        rightPadding: root.auto === TextEditorView.Height ? 14 : 12 // room for the cursor
        topPadding: root.auto === TextEditorView.Height ? 14 : 0
        bottomPadding: root.auto === TextEditorView.Height ? 14 : 0
        text: root.text
        textFormat: TextEdit.PlainText
        // One line in width mode: the editor's own measure can differ from the mirror's by a
        // fraction of a pixel, and a wrap there would push the last letter out of the 20-high box.
        wrapMode: root.auto === TextEditorView.Height ? TextEdit.Wrap : TextEdit.NoWrap
        font.family: Theme.fontFamily
        font.pixelSize: 15
        // Bound to the theme: an editor made before a light/dark switch keeps its old palette.
        color: Theme.systemLabel
        placeholderTextColor: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.35)
        background: null
        // Only the user's edits differ from the caller's text; the binding above stays in place.
        onTextChanged: if (text !== root.text) root.edited(text)
        // Tab and Shift+Tab move the focus on through the window; Ctrl+Tab types a tab.
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
                return;
            event.accepted = true;
            if (event.modifiers & Qt.ControlModifier) {
                editor.insert(editor.cursorPosition, "\t");
                return;
            }
            const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier);
            const next = editor.nextItemInFocusChain(forward);
            if (next)
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        }
    }
}
