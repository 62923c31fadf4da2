import QtQuick
import Norvi.Ui

// A push button. `action` is the function run on a click; without it the button is disabled. A
// busy button ignores clicks too but stays at full strength with a spinner where its icon was.
// Tab reaches an enabled button; Enter, Space and the accessible press do what a click does.
Item {
    id: root

    property string label
    property var action: null
    property string icon: ""
    // primary, glass, ghost or danger
    property string kind: "primary"
    property bool busy: false
    property bool compact: false
    property string tooltip: ""

    readonly property bool active: typeof action === "function" && !busy
    // Tracked whether or not the button is enabled, so it shows at once when it becomes enabled.
    readonly property bool hovered: mouse.containsMouse
    readonly property bool hoverLook: hovered && active
    readonly property bool glowing: kind === "primary" && active
    readonly property alias cursorShape: mouse.cursorShape
    readonly property color labelColor: kind === "primary" ? Theme.white
                                        : kind === "danger" ? Theme.dangerLabel : Theme.text
    readonly property real horizontalPadding: compact ? 14 : 20

    implicitHeight: compact ? 34 : 42
    // From the label's natural width, not the row's: the label shrinks with the button's width, and
    // measuring the row would feed that back into the width.
    implicitWidth: labelText.implicitWidth + content.iconPart + 2 * horizontalPadding
    opacity: active || busy ? 1 : 0.45

    // Stays on while it holds the focus: Qt cannot take it back from the focused item.
    activeFocusOnTab: active || activeFocus
    Accessible.role: Accessible.Button
    // An icon-only button is named by its tool tip.
    Accessible.name: label !== "" ? label : tooltip
    Accessible.description: label !== "" ? tooltip : ""
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (active)
            action()
    }

    Behavior on opacity { NumberAnimation { duration: Theme.fast } }

    RoundedGlow {
        id: glow
        objectName: "glow"
        anchors.fill: face
        anchors.topMargin: 4
        glowRadius: root.hoverLook ? 18 : 12
        spread: 0.1
        cornerRadius: face.radius + glowRadius
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, root.hoverLook ? 0.55 : 0.35)
        opacity: root.glowing ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        Behavior on glowRadius { NumberAnimation { duration: Theme.fast } }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 14
        color: root.kind === "glass" ? Qt.rgba(1, 1, 1, 0.06)
               : root.kind === "danger" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
               : "transparent"
        border.width: root.kind === "glass" || root.kind === "danger" ? 1 : 0
        border.color: root.kind === "danger" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.45)
                                             : Qt.rgba(1, 1, 1, 0.10)

        Behavior on color { ColorAnimation { duration: Theme.fast } }
    }

    GradientBox {
        anchors.fill: parent
        visible: root.kind === "primary"
        radius: face.radius
        from: Theme.brandStart
        to: Theme.brandEnd
    }

    // The hover look: the fill a little lighter (a ghost button gets its fill only now).
    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: face.radius
        color: Qt.rgba(1, 1, 1, root.kind === "ghost" ? 0.06 : 0.08)
        opacity: root.hoverLook ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    Row {
        id: content

        readonly property real iconPart: lead.visible ? lead.width + spacing : 0

        anchors.centerIn: parent
        spacing: 8

        Item {
            id: lead
            width: root.compact ? 16 : 18
            height: width
            anchors.verticalCenter: parent.verticalCenter
            visible: root.busy || root.icon !== ""

            NSpinner {
                objectName: "spinner"
                anchors.fill: parent
                size: parent.width
                stroke: 2
                color: root.labelColor
                visible: root.busy
            }
            NIcon {
                anchors.centerIn: parent
                name: root.icon
                size: parent.width
                color: root.labelColor
                visible: !root.busy && root.icon !== ""
            }
        }

        Text {
            id: labelText
            objectName: "label"
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * root.horizontalPadding - content.iconPart)
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: root.compact ? 13 : 14
            font.weight: Font.DemiBold
            color: root.labelColor
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activate()
    }

    FocusRing {
        controlRadius: face.radius
    }

    NToolTip {
        text: root.tooltip
        visible: root.tooltip !== "" && root.hovered
    }
}
