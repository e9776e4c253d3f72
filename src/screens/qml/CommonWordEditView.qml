pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Ui
import Quillora.Window
import Quillora.Screens

// A bot's saved phrases ("常用命令") over a PhraseListModel. Read-only hosts show orange title
// tags and disabled contents; the editor renames, rewrites, adds and deletes (swipe left for
// "删除", or the Delete key), always addressing a phrase by its id.
SettingsSection {
    id: section

    // A PhraseListModel (rows: wordId, displayName, content, timestamp).
    required property var phrases
    property bool enableDelete: false

    header: qsTr("常用命令")

    Repeater {
        model: section.phrases
        delegate: DeletableRow {
            id: row

            required property var model
            required property int index
            readonly property var wordId: model.wordId

            objectName: "phraseRow_" + index
            Layout.fillWidth: true
            deletable: section.enableDelete
            Accessible.name: model.displayName
            onDeleteRequested: section.phrases.remove(row.wordId)

            contentItem: ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 8
                    Label {
                        text: qsTr("标题")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    // The editor's title field, or the read-only tag: only the one shown is made.
                    Repeater {
                        model: section.enableDelete ? 1 : 0
                        delegate: CapsouleTextTag {
                            objectName: "phraseTitle"
                            text: row.model.displayName
                            onEdited: text => section.phrases.setTitle(row.wordId, text)
                        }
                    }
                    Repeater {
                        model: section.enableDelete ? 0 : 1
                        delegate: Label {
                            objectName: "phraseTag"
                            text: row.model.displayName
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 5
                            bottomPadding: 5
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                            background: Rectangle {
                                radius: 10
                                color: Theme.brandOrange
                            }
                        }
                    }
                }
                RowLayout {
                    spacing: 8
                    Label {
                        Layout.alignment: Qt.AlignTop
                        topPadding: 14
                        text: qsTr("内容")
                        color: Theme.systemLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    TextEditorView {
                        objectName: "phraseContent"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        enabled: section.enableDelete
                        text: row.model.content
                        onEdited: text => { if (section.enableDelete) section.phrases.setContent(row.wordId, text) }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
                }
            }
        }
    }

    Button {
        objectName: "addPhrase"
        visible: section.enableDelete
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("🔮 添加常用命令")
        font.family: Theme.fontFamily
        onClicked: section.phrases.add()
    }
}
