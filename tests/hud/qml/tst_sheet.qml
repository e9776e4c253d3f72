import QtQuick
import QtTest
import Quillora.Hud

Item {
    id: root
    width: 800
    height: 600

    HudHost {
        id: host
    }

    Component {
        id: profile
        Rectangle {
            property string heading: ""
            implicitWidth: 480
            implicitHeight: 360
            color: "transparent"
            Text {
                anchors.centerIn: parent
                text: parent.heading
                font.pixelSize: 20
            }
        }
    }

    Component {
        id: ownPresenter
        SheetPresenter {
            model: ShowSheetModel {
                sheetContent: ShowSheetModelContent { component: profile; properties: ({ heading: "设置" }) }
            }
        }
    }

    TestCase {
        name: "Sheet"
        when: windowShown

        readonly property ContainerQueueHandler appQueue: host.appContainer.handler

        function openSheet() {
            VelitraGlobalKeys.presentSheetComponent(profile, { heading: "个人资料" })
            tryCompare(host.sheetPresenter.sheet, "opened", true)
            tryVerify(() => host.sheetPresenter.body !== null)
            return host.sheetPresenter.body
        }

        function cleanup() {
            VelitraGlobalKeys.dismissSheet()
            tryCompare(host.sheetPresenter.sheet, "visible", false)
            ContainerManager.dismissHud("")
            tryCompare(appQueue, "count", 0)
        }

        function test_bannersLandInOpenSheetThenBackInWindow() {
            const body = openSheet()
            const model = VelitraGlobalKeys.showSheetModel
            compare(body.content.heading, "个人资料")
            compare(Hud.hudContainerName, model.containID)
            compare(model.previousContainID, Hud.appContainerName)
            verify(ContainerManager.registered(model.containID))

            ContainerManager.showMessage("弹窗里的提示", "", "", false, 10)
            tryCompare(body.container.handler, "count", 1)
            compare(appQueue.count, 0)

            VelitraGlobalKeys.dismissSheet()
            tryCompare(host.sheetPresenter.sheet, "visible", false)
            compare(Hud.hudContainerName, Hud.appContainerName)
            compare(model.presented, false)
            verify(!ContainerManager.registered(model.containID))

            ContainerManager.showMessage("回到窗口", "", "", false, 10)
            tryCompare(appQueue, "count", 1)
        }

        function test_escapeClosesLikeTheCloseButton() {
            const body = openSheet()
            const model = VelitraGlobalKeys.showSheetModel
            keyClick(Qt.Key_Escape)
            tryCompare(host.sheetPresenter.sheet, "visible", false)
            compare(model.presented, false)
            compare(VelitraGlobalKeys.showSheetModel, model) // the same model stays
            compare(Hud.hudContainerName, Hud.appContainerName)
        }

        // The window starts with its presenter and without the sheet's popup and body, which the
        // first presented sheet makes.
        function test_sheetIsMadeAsTheFirstIsPresented() {
            const presenter = createTemporaryObject(ownPresenter, root)
            waitForRendering(presenter)
            compare(presenter.sheet, null)
            compare(presenter.body, null)
            presenter.model.presented = true
            verify(presenter.sheet !== null)
            tryCompare(presenter.sheet, "opened", true)
            tryVerify(() => presenter.body !== null)
            compare(presenter.body.content.heading, "设置")
            compare(Hud.hudContainerName, presenter.model.containID)
            presenter.model.presented = false
            tryCompare(presenter.sheet, "visible", false)
            compare(Hud.hudContainerName, Hud.appContainerName)
        }

        function test_replacingTheModelSwapsTheContainer() {
            openSheet()
            const first = VelitraGlobalKeys.showSheetModel
            VelitraGlobalKeys.presentSheetComponent(profile, { heading: "编辑资料" })
            const second = VelitraGlobalKeys.showSheetModel
            verify(first.containID !== second.containID)
            tryVerify(() => host.sheetPresenter.body && host.sheetPresenter.body.containID === second.containID)
            compare(Hud.hudContainerName, second.containID)
            compare(first.presented, false)
            verify(!ContainerManager.registered(first.containID))
            VelitraGlobalKeys.dismissSheet()
            tryCompare(host.sheetPresenter.sheet, "visible", false)
            compare(Hud.hudContainerName, Hud.appContainerName)
        }

        function test_bannerQueuedInSheetIsDroppedWithIt() {
            const body = openSheet()
            for (let i = 0; i < 6; ++i)
                ContainerManager.showMessage("排队" + i, "", "", false, 10)
            tryCompare(body.container.handler, "waitingCount", 2)
            VelitraGlobalKeys.dismissSheet()
            tryCompare(host.sheetPresenter.sheet, "visible", false)
            wait(700)
            compare(appQueue.count, 0)
        }
    }
}
