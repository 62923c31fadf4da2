import QtQuick
import QtQuick.Templates as T
import Norvi.Ui

// The themed tool tip, shown above its parent after the theme's delay.
T.ToolTip {
    id: tip

    delay: Theme.toolTipDelay
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    margins: 6
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    implicitWidth: Math.min(contentItem.implicitWidth + leftPadding + rightPadding, 320)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: NText {
        text: tip.text
        textStyle: Theme.toolTipText
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, 300)
    }

    background: Rectangle {
        color: Theme.toolTipFill
        border.color: Theme.toolTipBorder
        border.width: 1
        radius: Theme.toolTipRadius
    }
}
