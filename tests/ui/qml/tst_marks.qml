import QtQuick
import QtTest
import Norvi.Ui

Item {
    id: root
    width: 800
    height: 600

    Rectangle {
        id: marker
        width: 4
        height: 4
        color: "red"
    }

    TestCase {
        id: testCase
        name: "Marks"
        when: windowShown

        Component {
            id: mark
            NorviMark { vessel: "id" }
        }
        function nextFrame() {
            marker.color = marker.color === Qt.color("red") ? "green" : "red"
            waitForRendering(marker)
        }

        function test_sizeClasses_data() {
            return [
                { tag: "20", size: 20, cls: "small", vessel: 5, arch: 12, glow: false, solid: true },
                { tag: "32", size: 32, cls: "medium", vessel: 4, arch: 12, glow: false, solid: false },
                { tag: "33", size: 33, cls: "large", vessel: 3, arch: 10, glow: false, solid: false },
                { tag: "47", size: 47, cls: "large", vessel: 3, arch: 10, glow: false, solid: false },
                { tag: "48", size: 48, cls: "large", vessel: 3, arch: 10, glow: true, solid: false },
            ]
        }
        function test_sizeClasses(data) {
            const m = createTemporaryObject(mark, root, { size: data.size })
            compare(m.width, data.size)
            compare(m.sizeClass, data.cls)
            compare(m.vesselStroke, data.vessel)
            compare(m.archStroke, data.arch)
            compare(m.glow, data.glow)
            compare(m.solid, data.solid)
        }

        Component {
            id: onBlack
            Rectangle {
                property alias mark: inner
                width: 20
                height: 20
                color: "black"
                NorviMark { id: inner; size: 20; vessel: "id" }
            }
        }
        function test_smallMarkOnScreenIsWine() {
            const box = createTemporaryObject(onBlack, root, { x: 100, y: 100 })
            tryVerify(() => box.mark.paintCount > 0)
            const image = grabImage(box)
            let painted = 0
            for (let y = 0; y < 20; ++y) {
                for (let x = 0; x < 20; ++x) {
                    const c = image.pixel(x, y)
                    if (c.r * 255 < 24)
                        continue
                    painted += 1
                    // Over black every painted pixel is wine (#C21E4A) at some coverage: the
                    // proportions of red, green and blue stay those of wine.
                    verify(Math.abs(c.g / c.r - 0x1E / 0xC2) < 0.06 && Math.abs(c.b / c.r - 0x4A / 0xC2) < 0.06,
                           "pixel " + x + "," + y + " is " + c)
                }
            }
            verify(painted > 10)
        }

        function test_repaintsOnlyForVesselOrSize() {
            const m = createTemporaryObject(mark, root, { size: 40 })
            tryVerify(() => m.paintCount > 0)
            const painted = m.paintCount
            m.vessel = "id" // unchanged
            nextFrame()
            compare(m.paintCount, painted)
            m.vessel = "mail"
            tryCompare(m, "paintCount", painted + 1)
            m.size = 72
            tryCompare(m, "paintCount", painted + 2)
        }

        Component {
            id: obsidian
            ObsidianBackground {
                width: 300
                height: 200
                Rectangle { id: child; objectName: "child"; width: 10; height: 10; color: "white" }
            }
        }
        function test_obsidianRepaintsOnlyOnResize() {
            const bg = createTemporaryObject(obsidian, root)
            tryVerify(() => bg.glassBackdrop.paintCount > 0)
            const painted = bg.glassBackdrop.paintCount
            const child = findChild(bg, "child")
            child.color = "black" // the content changes, the backdrop does not
            nextFrame()
            compare(bg.glassBackdrop.paintCount, painted)
            bg.width = 320
            tryCompare(bg.glassBackdrop, "paintCount", painted + 1)
            // The content is drawn over the backdrop.
            verify(child.parent !== bg.glassBackdrop)
        }

        Component {
            id: glass
            GlassPanel { width: 200; height: 100; radius: 18 }
        }
        function test_glassDefaults() {
            const g = createTemporaryObject(glass, root)
            const fill = findChild(g, "fill")
            compare(fill.color, Qt.color("#731E050F"))
            compare(fill.border.color, Qt.color("#14FFFFFF"))
            compare(fill.border.width, 1)
            verify(!findChild(g, "shadow").visible)
            verify(!g.blurring)
            compare(g.blurSigma, 16)
        }

        Component {
            id: glassOnObsidian
            ObsidianBackground {
                width: 300
                height: 200
                GlassPanel { objectName: "panel"; x: 20; y: 20; width: 100; height: 80; blur: true; shadow: true }
            }
        }
        function test_glassFindsTheObsidianBackdrop() {
            const bg = createTemporaryObject(glassOnObsidian, root)
            const panel = findChild(bg, "panel")
            compare(panel.backdrop, bg.glassBackdrop)
            verify(panel.blurring)
            verify(findChild(panel, "shadow").visible)
        }

        Component {
            id: product
            NProductIcon { size: 40 }
        }
        function test_productIcons_data() {
            return [
                { tag: "mail", product: "mail", vessel: "mail" },
                { tag: "vpn", product: "vpn", vessel: "vpn" },
                { tag: "notes", product: "notes", vessel: "notes" },
                { tag: "tweak", product: "tweak", vessel: "tweak" },
            ]
        }
        function test_productIcons(data) {
            const icon = createTemporaryObject(product, root, { product: data.product })
            const m = icon.children[1]
            compare(m.vessel, data.vessel)
            fuzzyCompare(m.width, 40 * 0.68, 0.001)
            compare(Ui.nameOf(data.product).startsWith("Norvi"), true)
        }
    }
}
