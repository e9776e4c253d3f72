import QtQuick
import QtTest

// What every web test does: wait for a page to settle and click its links as a user would.
TestCase {
    when: windowShown

    function settled(driver, title) {
        tryVerify(() => driver.state.pageTitle === title && !driver.state.isLoading, 10000)
    }

    // A real click: a page opened without the user's gesture leaves no history to go back to.
    function clickLink(driver, id) {
        let centre = null
        driver.evaluateJS("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                          + "(document.getElementById('" + id + "').getBoundingClientRect())", v => centre = v)
        tryVerify(() => centre !== null)
        mouseClick(driver.view, centre[0], centre[1])
    }
}
