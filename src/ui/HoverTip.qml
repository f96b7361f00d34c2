import QtQuick
import QtQuick.Templates as T
import Corvandle.Views

// A tooltip in the views' own style: a small popup surface below its parent,
// shown `delay` ms after `visible` becomes true (bind it to the parent's hover),
// kept inside the window (moved up or aside where there is no room below).
T.ToolTip {
    id: tip

    x: tip.parent ? (tip.parent.width - tip.width) / 2 : 0
    y: tip.parent ? tip.parent.height + 6 : 0
    margins: 6
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 5
    implicitWidth: Math.min(240, tip.implicitContentWidth + tip.leftPadding + tip.rightPadding)
    implicitHeight: tip.implicitContentHeight + tip.topPadding + tip.bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: PlainText {
        text: tip.text
        font: Theme.font(11.5)
        wrapMode: Text.Wrap
    }
    background: PopupSurface {
        radius: 5
    }
}
