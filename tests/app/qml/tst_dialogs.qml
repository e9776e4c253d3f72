import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.App

// The program's own dialogs answer from the keyboard: Tab reaches each button, and Return or
// Enter there presses it, as Space does.
Item {
    id: root
    width: 1000
    height: 940

    Component {
        id: offerComponent
        UpdateOfferDialog {
            title: "新版本"
            text: "有新版本可用"
            acceptText: "下载"
            laterText: "以后"
        }
    }
    Component {
        id: addressComponent
        BrowserAddressDialog {
            title: "无法打开浏览器"
            text: "没有可用的浏览器"
            address: "https://updates.example/9"
        }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            clickSpy.clear()
        }

        function test_buttonAnswersReturnAndEnter_data() {
            const rows = []
            const buttons = [
                { dialog: "update offer", component: offerComponent, button: "acceptUpdate", closes: true },
                { dialog: "update offer", component: offerComponent, button: "laterUpdate", closes: true },
                { dialog: "browser address", component: addressComponent, button: "copyAddress", closes: false },
                { dialog: "browser address", component: addressComponent, button: "closeAddress", closes: true },
            ]
            for (const b of buttons) {
                for (const key of [{ name: "Return", code: Qt.Key_Return }, { name: "Enter", code: Qt.Key_Enter }])
                    rows.push({ tag: b.dialog + " " + b.button + " " + key.name, component: b.component,
                                button: b.button, closes: b.closes, key: key.code })
            }
            return rows
        }
        function test_buttonAnswersReturnAndEnter(data) {
            const dialog = createTemporaryObject(data.component, root, { parent: root })
            verify(dialog)
            dialog.open()
            tryCompare(dialog, "opened", true)
            const button = findChild(dialog.contentItem, data.button) || findChild(dialog.footer, data.button)
            verify(button)
            // Tab walks the dialog until the button has the keys.
            for (let i = 0; i < 6 && !button.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(button.activeFocus)
            clickSpy.target = button
            keyClick(data.key)
            compare(clickSpy.count, 1)
            if (data.closes)
                tryCompare(dialog, "visible", false)
            else
                compare(dialog.visible, true)
        }
    }
}
