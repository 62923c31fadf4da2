import QtQuick
import Norvi.Ui

// A translucent panel: a rounded rectangle in `tint` with a 1 px border and a faint highlight
// over its top. With `blur`, what lies behind it (the `backdrop` item: by default the backdrop of
// the nearest ObsidianBackground) shows through blurred, clipped to the rounded shape. With
// `shadow` it casts a soft drop shadow. Both look the same on the software renderer.
Item {
    id: root

    default property alias content: holder.data
    property real padding: 0
    property real radius: 18
    property bool blur: false
    property bool shadow: false
    property color tint: Theme.glassTint
    property color borderColor: Theme.glassBorder
    property Item backdrop: null
    readonly property real blurSigma: Ui.glassBlur()
    readonly property bool blurring: blur && backdrop !== null
    readonly property bool softwareDrawn: GraphicsInfo.api === GraphicsInfo.Software

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    function findBackdrop() {
        for (let p = parent; p; p = p.parent) {
            if (p.glassBackdrop !== undefined && p.glassBackdrop !== null)
                return p.glassBackdrop
        }
        return null
    }

    Component.onCompleted: {
        if (blur && !backdrop)
            backdrop = findBackdrop()
    }

    RoundedGlow {
        objectName: "shadow"
        visible: root.shadow
        x: 0
        y: 16
        width: root.width
        height: root.height
        glowRadius: 48
        spread: 0
        cornerRadius: root.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    // The software renderer draws no shader effects: there the blur is a copy made on the CPU.
    // The shader blur is loaded by name, only where it is drawn: its module brings a shader
    // compiler that would otherwise stay in memory for nothing.
    Loader {
        objectName: "blurLayer"
        anchors.fill: parent
        active: root.blurring && !root.softwareDrawn
        source: active ? Qt.resolvedUrl("GlassBlur.qml") : ""
        onLoaded: item.panel = root
    }
    Loader {
        objectName: "frostLayer"
        anchors.fill: parent
        active: root.blurring && root.softwareDrawn
        sourceComponent: FrostedCopy {
            objectName: "blur"
            source: root.backdrop
            sigma: root.blurSigma
            cornerRadius: root.radius
        }
    }

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: root.radius
        color: root.tint
        border.width: 1
        border.color: root.borderColor
    }

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, root.radius - 1)
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.glassHighlight }
            GradientStop { position: 0.2; color: "transparent" }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
