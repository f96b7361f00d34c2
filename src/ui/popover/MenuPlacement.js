.pragma library

// Where a menu opens inside the window: it asks for the rectangle
// (`x`, `y`, `width`, `height`) in the coordinates of the window's area
// (`areaWidth` x `areaHeight`) and gets it back shifted left or up as far as
// it must, and narrowed or shortened to the area, to keep `margin` from every
// edge. With `growsDown` only the width is kept inside: the window grows to
// the menu's bottom.
function place(x, y, width, height, areaWidth, areaHeight, margin, growsDown) {
    const w = Math.max(0, Math.min(width, areaWidth - 2 * margin))
    const h = growsDown ? height : Math.max(0, Math.min(height, areaHeight - 2 * margin))
    const left = Math.max(margin, Math.min(x, areaWidth - margin - w))
    const top = growsDown ? y : Math.max(margin, Math.min(y, areaHeight - margin - h))
    return { x: left, y: top, width: w, height: h }
}

// The item of `item`'s scene that stands for the window: its ancestor right
// below the window's content item (the window is sized to it).
function sceneRoot(item, windowContent) {
    let root = item
    while (root.parent && root.parent !== windowContent)
        root = root.parent
    return root
}
