import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Foundation
import Quillora.Ui
import Quillora.Library
import Quillora.Window

// The character browser: a search field over one row per category of the built-in robots and
// the web templates (these join when they arrive). In the picker sheet (Create) it is 700 wide
// with "取消" below the rows, and a tap starts a chat; otherwise a tap opens the detail page.
Item {
    id: browser

    required property int pushType
    readonly property bool creating: pushType === Pages.Create
    readonly property alias categories: categories
    readonly property alias rows: rows
    readonly property alias searchField: searchField

    Rectangle {
        anchors.fill: parent
        color: Theme.appBkgColor
    }

    RobotCategoryModel {
        id: categories
        searchText: searchField.text
    }

    ColumnLayout {
        objectName: "browserStack"
        width: browser.creating ? 700 : browser.width
        height: browser.height
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        SearchField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.margins: 12
            passesEscape: browser.creating
        }

        ListView {
            id: rows
            // A highlight chasing the current row's size would keep the window drawing.
            highlightFollowsCurrentItem: false
            objectName: "categoryRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            model: categories
            opacity: count > 0 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: CategoryView {
                width: ListView.view.width
                onRobotTapped: key => categories.tap(key, browser.pushType)
                onKeysCame: shown => rows.bringIntoSight(shown)
            }
            function bringIntoSight(shown: Item) {
                if (shown.y < rows.contentY)
                    rows.contentY = shown.y
                else if (shown.y + shown.height > rows.contentY + rows.height)
                    rows.contentY = shown.y + shown.height - rows.height
            }
        }

        KeyButton {
            objectName: "cancelButton"
            visible: browser.creating
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 12
            text: qsTr("取消")
            font.family: Theme.fontFamily
            // Sheets do not take the window's palette.
            palette.button: Theme.dark ? "#3a3a3c" : "#e5e5ea"
            palette.buttonText: Theme.systemLabel
            onClicked: GlobalKeys.showCharactorSelectView = false
        }
    }
}
