pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quillora.Ui
import Quillora.Screens

// One exchange: what was sent above the answer, each with its chips and information line;
// the answer's error with "重试" and "移除", its dots while it streams, its mark when done.
// In select mode the row shows its tick, dims when unticked, and a tap asks to toggle it.
Item {
    id: root

    required property string rowId
    property string sendText
    property string responseText
    property var markdownContent
    property bool streaming: false
    property var usage
    property var sendImageURLs: []
    property var responseImageURLs: []
    property string sendImage
    property string responseImage
    property var returnSuccess
    property var responseError
    property var modelName
    property bool isEditing: false
    property bool selected: false
    // What "复制" copies from each section. A list whose streaming row shows its answer only
    // through the parsed content hands in where the whole text is read at the tap.
    property var copyText: response => response ? responseText : sendText

    signal retryRequested(bool again)
    signal removeRequested()
    // A tap on the row itself (not on a chip, button or picture).
    signal tapped()

    implicitHeight: exchange.implicitHeight
    opacity: isEditing && !selected ? 0.6 : 1
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    MouseArea {
        objectName: "rowTap"
        anchors.fill: parent
        onClicked: root.tapped()
    }

    Item {
        id: mark
        objectName: "selectionMark"
        visible: root.isEditing
        x: root.isEditing ? 0 : -width
        width: root.isEditing ? 40 : 0
        height: root.height
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        // Made in select mode only, as the rows' other occasional parts are.
        Repeater {
            model: root.isEditing ? 1 : 0
            delegate: Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: root.selected ? Theme.successGreen : "transparent"
                border.width: root.selected ? 0 : 1.5
                border.color: Theme.systemLabel
                Text {
                    anchors.centerIn: parent
                    visible: root.selected
                    text: "✓"
                    color: "white"
                    font.pixelSize: 13
                    font.bold: true
                }
            }
        }
    }

    // Placed by hand rather than by a Column: a positioner knows its height only once it has
    // been polished, and a list given rows of no height makes a delegate for every row.
    Item {
        id: exchange
        x: mark.width + (root.isEditing ? 10 : 0)
        width: root.width - x
        implicitHeight: userSection.height + answerSection.height + 2

        Section {
            id: userSection
            objectName: "userSection"
            isResponse: false
            text: root.sendText
            images: root.sendImageURLs || []
            avatar: root.sendImage
            tokens: root.usage ? root.usage.promptTokens : undefined
            background: Theme.dark ? Qt.rgba(52 / 255, 53 / 255, 65 / 255, 0.5) : "white"
        }
        Rectangle {
            y: userSection.height
            width: parent.width
            height: 1
            color: Theme.dark ? "#3a3b45" : "#e2e2e2"
        }
        Section {
            id: answerSection
            objectName: "answerSection"
            y: userSection.height + 1
            isResponse: true
            text: root.responseText
            content: root.markdownContent
            images: root.responseImageURLs || []
            avatar: root.responseImage
            tokens: root.usage ? root.usage.completionTokens : undefined
            error: root.responseError
            streaming: root.streaming
            background: Theme.dark ? Qt.rgba(52 / 255, 53 / 255, 65 / 255, 1) : Qt.rgba(0.5, 0.5, 0.5, 0.1)
        }
        Rectangle {
            y: answerSection.y + answerSection.height
            width: parent.width
            height: 1
            color: Theme.dark ? "#3a3b45" : "#e2e2e2"
        }
    }

    component Section: Rectangle {
        id: section
        property bool isResponse
        property string text
        property var content
        property var images: []
        property string avatar
        property var tokens
        property var error
        property bool streaming: false
        property color background

        width: exchange.width
        height: implicitHeight
        implicitHeight: Math.max(column.implicitHeight, 30) + 32
        color: background

        RoundedClip {
            x: 16; y: 16
            width: 30; height: 30
            radius: 15
            Image {
                objectName: "avatar"
                anchors.fill: parent
                source: RowImages.avatar(section.avatar)
                sourceSize.width: 60
                sourceSize.height: 60
                fillMode: Image.PreserveAspectCrop
            }
        }

        Column {
            id: column
            x: 16 + 30 + 24
            y: 16
            width: section.width - x - 24 - 25 - 16
            spacing: 10

            AnswerText {
                objectName: section.isResponse ? "answerText" : "sendText"
                width: parent.width
                visible: !empty
                text: section.text
                markdownContent: section.content
                selectable: !root.isEditing
            }
            Flow {
                objectName: "images"
                width: parent.width
                spacing: 8
                visible: section.images.length > 0
                Repeater {
                    model: section.images
                    delegate: RowImage {
                        required property string modelData
                        maxWidth: column.width
                        visible: modelData.length > 0
                        address: modelData
                        fromUser: !section.isResponse
                    }
                }
            }
            // What only some rows show is made only in those rows: most exchanges have
            // no error and no streaming answer, and their parts were most of a row's making.
            Repeater {
                model: section.error !== undefined && section.error !== null ? 1 : 0
                delegate: Column {
                    objectName: "errorBlock"
                    width: column.width
                    spacing: 6
                    AnswerText {
                        objectName: "errorText"
                        width: parent.width
                        text: "**Error:** " + (section.error || "")
                        baseColor: "#FF3B30"
                        selectable: !root.isEditing
                    }
                    Row {
                        spacing: 12
                        Button {
                            id: retryButton
                            objectName: "retryButton"
                            text: qsTr("重试")
                            flat: true
                            topPadding: 6
                            bottomPadding: 0
                            leftPadding: 0
                            rightPadding: 0
                            // A click leaves the keys with the editor; Tab reaches it, with a ring.
                            focusPolicy: Qt.TabFocus
                            background: FocusMark {
                                objectName: "buttonFocusMark"
                                target: retryButton
                            }
                            contentItem: Text {
                                text: retryButton.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                color: Theme.brandOrange
                            }
                            onClicked: root.retryRequested(true)
                        }
                        Button {
                            id: removeButton
                            objectName: "removeButton"
                            text: qsTr("移除")
                            flat: true
                            topPadding: 6
                            bottomPadding: 0
                            leftPadding: 0
                            rightPadding: 0
                            // A click leaves the keys with the editor; Tab reaches it, with a ring.
                            focusPolicy: Qt.TabFocus
                            background: FocusMark {
                                objectName: "buttonFocusMark"
                                target: removeButton
                            }
                            contentItem: Text {
                                text: removeButton.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                color: Theme.brandOrange
                            }
                            onClicked: root.removeRequested()
                        }
                    }
                }
            }
            Repeater {
                model: section.streaming ? 1 : 0
                delegate: DotLoadingView {
                    objectName: "dots"
                    width: 60
                    height: 30
                }
            }
            Row {
                spacing: 16
                height: Math.max(copyChip.height, info.height)
                Chip {
                    id: copyChip
                    objectName: "copyChip"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("复制")
                    chipColor: Qt.rgba(Theme.brandOrange.r, Theme.brandOrange.g, Theme.brandOrange.b, 0.8)
                    onTapped: PasteBoard.copy(root.copyText(section.isResponse))
                }
                Repeater {
                    model: section.isResponse ? 0 : 1
                    delegate: Chip {
                        objectName: "againChip"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: qsTr("再来一次")
                        chipColor: Qt.rgba(Theme.successGreen.r, Theme.successGreen.g, Theme.successGreen.b, 0.8)
                        onTapped: root.retryRequested(false)
                    }
                }
                Text {
                    id: info
                    objectName: "infoLine"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.modelName !== undefined && root.modelName !== null
                    text: (root.modelName || "") + " | Ⓣ" + (section.tokens ? String(section.tokens) : "")
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(Theme.systemLabel.r, Theme.systemLabel.g, Theme.systemLabel.b, 0.4)
                }
            }
        }

        Text {
            objectName: "statusMark"
            x: section.width - 16 - 25
            y: 16
            width: 25
            height: 25
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: section.isResponse && text.length > 0
            // What was sent has no mark: its text is not even laid out.
            text: !section.isResponse ? "" : root.returnSuccess === true ? "✓" : (section.error !== undefined && section.error !== null ? "✕" : "")
            color: "white"
            font.pixelSize: 15
            font.bold: true
            Rectangle {
                z: -1
                anchors.fill: parent
                radius: width / 2
                color: root.returnSuccess === true ? "#34C759" : "#FF3B30"
            }
        }
    }
}
