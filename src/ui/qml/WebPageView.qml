import QtQuick
import QtQuick.Controls
import Quillora.Ui

// One web address: a thin progress line along the top while it loads and, once there is
// history to move in, the navigation bar at the bottom. Each url gets a web view of its own.
Item {
    id: root

    required property url url
    // Scheme → function(url) answering whether it took the URL (the page then does not load it).
    property var schemeHandlers: ({})
    // Read untyped: naming the view's type would read the engine's module with this file.
    readonly property WebViewDriver driver: driverOf(page.item)
    function driverOf(view) { return view ? view.driver : null }
    readonly property real progress: driver ? driver.progress : 0
    readonly property bool barShown: driver !== null && (driver.state.canGoBack || driver.state.canGoForward)
    // The first page that may open loads the web engine, before its view is made.
    readonly property bool pagesOpen: WebPages.allowed && WebProfile.profile !== null

    // The last load ended without the page: failed, stalled (the driver stops it) or cut.
    property bool loadFailed: false
    Connections {
        target: page.item
        function onLoadingChanged(loadingInfo) {
            // Started 0, stopped 1, succeeded 2, failed 3.
            root.loadFailed = loadingInfo.status === 1 || loadingInfo.status === 3;
            if (loadingInfo.status === 0)
                unstarted.restart();
            else
                unstarted.stop();
        }
    }
    // A navigation reports its first progress at once. One that never does was cut before it
    // began (the engine clearing its data as the page opened, after a sign-out): it is started
    // again, once; a page that still does not start ends in the stall's error.
    property bool restarted: false
    Timer {
        id: unstarted
        interval: 3000
        onTriggered: {
            if (!root.driver || !root.driver.state.isLoading || root.progress > 0 || root.restarted)
                return;
            root.restarted = true;
            root.driver.load(root.url);
        }
    }

    onUrlChanged: {
        loadFailed = false;
        restarted = false;
        page.active = false;
        page.active = root.pagesOpen;
    }

    // Made from its file, so the engine's QML module is read only for a page that opens.
    Loader {
        id: page
        anchors.fill: parent
        active: root.pagesOpen
        source: "NativeWebView.qml"
        onLoaded: {
            item.schemeHandlers = Qt.binding(() => root.schemeHandlers);
            item.driver.load(root.url);
        }
    }

    ProgressBar {
        id: progressLine
        objectName: "progressLine"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.pagesOpen && root.progress < 1.0
        from: 0
        to: 1
        value: root.progress
        background: Item { implicitHeight: 1 }
        contentItem: Item {
            implicitHeight: 1
            Rectangle {
                width: progressLine.visualPosition * parent.width
                height: 1
                color: Theme.appAccent
            }
        }
    }

    Label {
        objectName: "pagesRefused"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !root.pagesOpen
        text: WebPages.allowed ? WebProfile.failure : WebPages.refusal
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.systemLabel
        font.family: Theme.fontFamily
    }

    // A load that failed, stalled or was cut never leaves a blank page: the reason and a
    // retry take its place.
    Rectangle {
        objectName: "loadFailure"
        anchors.fill: parent
        visible: root.loadFailed
        color: Theme.appBkgColor
        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12
            Label {
                objectName: "loadFailureText"
                width: parent.width
                text: qsTr("网页加载失败")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.systemLabel
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("重试")
                font.family: Theme.fontFamily
                onClicked: {
                    root.loadFailed = false;
                    root.driver.load(root.url);
                }
            }
        }
    }

    WebViewNavigationBar {
        id: bar
        objectName: "navigationBar"
        anchors.left: parent.left
        anchors.right: parent.right
        // Held to the bottom edge: only showing and hiding slide, never a resize of the page.
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.barShown ? 0 : -height
        visible: root.driver !== null && anchors.bottomMargin > -height
        driver: root.driver
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
    }
}
