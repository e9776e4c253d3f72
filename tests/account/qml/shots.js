.pragma library

// Checks on a screenshot that a blank grab, the wrong look or a missing rounded clip fails.

function near(a, b) {
    return Math.abs(a.r - b.r) < 0.03 && Math.abs(a.g - b.g) < 0.03 && Math.abs(a.b - b.b) < 0.03
}

function isDark(c) {
    return (Math.max(c.r, c.g, c.b) + Math.min(c.r, c.g, c.b)) / 2 < 0.5
}

// The item is drawn over `behind`: its centre shows something else.
function drawn(image, scene, item, behind) {
    const p = item.mapToItem(scene, item.width / 2, item.height / 2)
    return !near(image.pixel(Math.floor(p.x), Math.floor(p.y)), behind)
}

// Drawn, and its top-left corner, `inset` in from both edges, is cut away by its rounding
// and shows `behind`.
function drawnAndRounded(image, scene, item, behind, inset) {
    const p = item.mapToItem(scene, inset, inset)
    return drawn(image, scene, item, behind) && near(image.pixel(Math.floor(p.x), Math.floor(p.y)), behind)
}

// The item's top-left corner, `inset` in from both edges, shows something else than its
// centre: the rounding cuts it away, whatever lies behind.
function roundedOver(image, scene, item, inset) {
    const c = item.mapToItem(scene, item.width / 2, item.height / 2)
    const p = item.mapToItem(scene, inset, inset)
    return !near(image.pixel(Math.floor(p.x), Math.floor(p.y)), image.pixel(Math.floor(c.x), Math.floor(c.y)))
}
