import QtQuick
import QtTest
import Norvi.Ui

// First of all: the views render on a hardware scene graph. On the software one (the offscreen
// platform's fallback) the glass blur silently draws nothing, and every blur check below would
// pass or fail for the wrong reason.
Item {
    id: root
    width: 400
    height: 300

    // A sharp black and white edge behind a clear glass panel: blurred, the edge turns to grey.
    Item {
        id: stage
        width: 400
        height: 300

        Row {
            id: backdrop
            Rectangle { width: 200; height: 300; color: "black" }
            Rectangle { width: 200; height: 300; color: "white" }
        }
        GlassPanel {
            id: glass
            x: 100
            y: 50
            width: 200
            height: 200
            radius: 24
            blur: true
            backdrop: backdrop
            tint: "transparent"
            borderColor: "transparent"
        }
    }

    TestCase {
        id: testCase
        name: "SceneGraph"
        when: windowShown

        function test_backendIsNotSoftware() {
            verify(testCase.GraphicsInfo.api !== GraphicsInfo.Software,
                   "the scene graph runs on the software renderer")
            verify(testCase.GraphicsInfo.api !== GraphicsInfo.Unknown)
        }

        function test_glassBlursWhatIsBehind() {
            verify(glass.blurring)
            let image
            tryVerify(() => {
                image = grabImage(stage)
                const g = image.pixel(200, 150).g * 255
                return g > 60 && g < 195
            }, 5000, "the edge behind the panel is not blurred")
            // Just beside the edge the blur mixes both sides; outside the panel nothing is blurred.
            verify(image.pixel(190, 150).g * 255 > 20)
            verify(image.pixel(210, 150).g * 255 < 235)
            compare(image.pixel(190, 20).g * 255, 0)
            compare(image.pixel(210, 20).g * 255, 255)
        }
    }
}
