import QtQuick
import QtQuick.Controls
import Quillora.Ui

// The last row of a paged list: "上拉加载更多" until its top rises to 30 points above the
// bottom of the visible area, then loading (a spinner or the owner's view) and the owner's
// load 200 ms later, once per list; "已加载全部" when nothing more exists.
Item {
    id: root

    property int loadingState: LoadingMoreStatus.WaitingMore
    // The list the footer lies in; its height is the visible height.
    required property Flickable list
    property Component customLoadingMoreView: null
    // One throttle per list, so two lists both load.
    property string loadingUID: LoadMoreTrigger.newListId()
    signal runLoadingAction()

    property alias spinner: spinner

    implicitWidth: list ? list.width : 200
    implicitHeight: 40

    function footerReached(minY) {
        if (!list || loadingState !== LoadingMoreStatus.WaitingMore || !LoadMoreTrigger.isReached(minY, list.height))
            return;
        loadingState = LoadingMoreStatus.Loading;
        LoadMoreTrigger.schedule(loadingUID, () => root.runLoadingAction());
    }
    function check() {
        if (list)
            footerReached(mapToItem(list, 0, (height - waiting.implicitHeight) / 2).y);
    }

    Connections {
        target: root.list
        function onContentYChanged() { root.check(); }
        function onHeightChanged() { root.check(); }
    }
    onYChanged: check()
    onLoadingStateChanged: if (loadingState === LoadingMoreStatus.WaitingMore) later.start()
    Component.onCompleted: later.start()
    // Checked once in the next turn, after the list has laid out.
    Timer { id: later; interval: 0; onTriggered: root.check() }

    Text {
        id: waiting
        anchors.centerIn: parent
        visible: root.loadingState === LoadingMoreStatus.WaitingMore
        text: qsTr("上拉加载更多")
        color: Theme.gray183
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Text {
        anchors.centerIn: parent
        visible: root.loadingState === LoadingMoreStatus.NoMore
        text: qsTr("已加载全部")
        color: Theme.gray183
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    BusyIndicator {
        id: spinner
        anchors.centerIn: parent
        width: 28
        height: 28
        visible: running
        running: root.loadingState === LoadingMoreStatus.Loading && !root.customLoadingMoreView
    }
    Loader {
        anchors.centerIn: parent
        active: root.loadingState === LoadingMoreStatus.Loading && root.customLoadingMoreView !== null
        sourceComponent: root.customLoadingMoreView
    }
}
