import QtQuick
import Qt5Compat.GraphicalEffects

// The frosted glass of a GlassPanel drawn with shaders: what lies behind the panel in its backdrop,
// blurred and clipped to the panel's rounded shape. GlassPanel loads it by name where shader
// effects are drawn.
Item {
    id: blurRoot

    property Item panel: null
    readonly property Item backdrop: panel ? panel.backdrop : null
    readonly property real sigma: panel ? panel.blurSigma : 0
    // Blur a margin beyond the panel so its edges are not darkened by the empty outside.
    readonly property real margin: 3 * sigma
    readonly property rect area: {
        if (!panel || !backdrop)
            return Qt.rect(0, 0, 0, 0)
        panel.x; panel.y; panel.width; panel.height; backdrop.width; backdrop.height
        return panel.mapToItem(backdrop, -margin, -margin, panel.width + 2 * margin, panel.height + 2 * margin)
    }

    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: blurRoot.width
            height: blurRoot.height
            radius: blurRoot.panel ? blurRoot.panel.radius : 0
        }
    }

    ShaderEffectSource {
        id: behind
        x: -blurRoot.margin
        y: -blurRoot.margin
        width: blurRoot.width + 2 * blurRoot.margin
        height: blurRoot.height + 2 * blurRoot.margin
        sourceItem: blurRoot.backdrop
        sourceRect: blurRoot.area
        live: true
        hideSource: false
        visible: false
    }

    GaussianBlur {
        objectName: "blur"
        anchors.fill: behind
        source: behind
        deviation: blurRoot.sigma
        radius: Math.ceil(2 * blurRoot.sigma)
        samples: 2 * Math.ceil(2 * blurRoot.sigma) + 1
        transparentBorder: false
    }
}
