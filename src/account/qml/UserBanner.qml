import QtQuick
import QtQuick.Controls
import Quillora.Account
import Quillora.Ui

// The account row of the sidebar: who is signed in (picture, name, invited people and one
// counter) on a slate card, or the sign-in prompt. A click opens the account panel.
ScaleButton {
    id: banner

    property url logo: "qrc:/quillora/images/quill_app_icon.svg"
    property string subtitle: "Token数目"

    implicitWidth: 260
    implicitHeight: content.implicitHeight
    // The picture is asked for once the window has shown a frame: its request brings up the
    // network and TLS, which the first frame would wait for, and it could not arrive in time
    // for that frame anyway (the logo shows until it does).
    property bool windowShown: false
    Connections {
        target: banner.Window.window
        enabled: !banner.windowShown
        function onFrameSwapped() { banner.windowShown = true }
    }
    Accessible.name: AccountSession.signedIn ? nameText.text : qsTranslate("Localizable", "点击登录")
    onClicked: AccountSession.presentAccountPanel(true, banner.logo)

    Item {
        id: card
        width: banner.width
        height: banner.height

        // The diagonal card on a hardware scene graph; the software renderer gets a vertical
        // blend, square corners on the right and the watermark cut at the card's edge. Only the
        // one shown is drawn (the plain one while the renderer is not known yet).
        readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software
                                       && GraphicsInfo.api !== GraphicsInfo.Unknown
        Rectangle {
            anchors.fill: parent
            visible: !card.shaded
            radius: 10
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.slate }
                GradientStop { position: 1; color: Theme.deepNavy }
            }
        }
        UserBannerFill {
            anchors.fill: parent
            visible: card.shaded
            radius: 10
            startColor: Theme.slate
            endColor: Theme.deepNavy
            markSource: banner.logo
            markBox: Qt.rect(watermark.x, watermark.y, watermark.width, watermark.height)
            markOpacity: watermark.opacity
        }
        Item {
            anchors.fill: parent
            clip: watermark.visible
            // On a hardware scene graph the card draws it, and so keeps it to the round corner.
            Image {
                id: watermark
                objectName: "bannerWatermark"
                x: parent.width - width + 20
                y: -30
                width: 120
                height: 120
                visible: !card.shaded
                source: card.shaded ? "" : banner.logo
                sourceSize.width: 120
                sourceSize.height: 120
                fillMode: Image.PreserveAspectFit
                opacity: 0.3
            }
        }

        Row {
            id: content
            x: 12
            width: parent.width - 24
            height: implicitHeight
            topPadding: 12
            bottomPadding: 12
            spacing: 8

            Avatar {
                objectName: "bannerAvatar"
                visible: AccountSession.signedIn
                anchors.verticalCenter: parent.verticalCenter
                url: banner.windowShown ? AccountSession.avatarUrl : ""
                size: Qt.size(40, 40)
                editable: false
                logo: banner.logo
            }
            Column {
                visible: AccountSession.signedIn
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 48
                spacing: 4
                Label {
                    id: nameText
                    objectName: "bannerName"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    text: AccountSession.userName !== undefined ? AccountSession.userName
                                                                 : qsTranslate("Localizable", "昵称")
                }
                Label {
                    objectName: "bannerInvitations"
                    width: parent.width
                    elide: Text.ElideRight
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    text: qsTranslate("Localizable", "邀请人数") + "：" + AccountSession.invitations
                }
                Label {
                    objectName: "bannerTokens"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    text: banner.subtitle + "：" + AccountSession.tokens
                }
            }
            // Made only while nobody is signed in: hidden, its text was still laid out in its
            // own font for the first frame (a Repeater of one: the row places what it makes).
            Repeater {
                model: AccountSession.signedIn ? 0 : 1
                delegate: Label {
                    objectName: "bannerSignIn"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    text: qsTranslate("Localizable", "点击登录")
                }
            }
        }
    }
}
