import QtQuick
import Norvi.Ui

// The icon of a product of the service: a dark tile holding the brand mark in the product's vessel.
Item {
    id: root

    // mail, vpn, notes or tweak
    property string product
    property real size: 40

    implicitWidth: size
    implicitHeight: size

    GradientBox {
        anchors.fill: parent
        radius: root.size * 0.22
        radial: true
        center: Qt.point(0.35, 0.3)
        radiusFactor: 0.9
        from: "#3A0515"
        via: "#0A0004"
        viaAt: 0.6
        to: "#000000"
        borderColor: Qt.rgba(1, 1, 1, 0.08)
        borderWidth: 1
    }
    NorviMark {
        anchors.centerIn: parent
        size: root.size * 0.68
        width: size
        height: size
        vessel: Ui.vesselOf(root.product)
    }
}
