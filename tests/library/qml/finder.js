.pragma library

// Every visible object below item with this name: visual children, a popup's or a control's
// content item and what a Loader made (a sheet is no visual child of its loader).
function named(item, name, found, seen) {
    found = found || []
    seen = seen || new Set()
    if (!item || seen.has(item))
        return found
    seen.add(item)
    if (item.objectName === name && (item.visible === undefined || item.visible))
        found.push(item)
    const lists = [item.children || [], item.contentItem ? [item.contentItem] : [], item.item ? [item.item] : []]
    for (const list of lists)
        for (let i = 0; i < list.length; ++i)
            named(list[i], name, found, seen)
    return found
}
