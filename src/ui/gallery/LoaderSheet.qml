import QtQuick
import Norvi.Ui

// The three states of a DataLoaderView side by side: loading, failed, loaded.
Item {
    id: sheet

    implicitHeight: 760

    function never() { return new Promise(() => {}) }
    function failing() { return Promise.reject({ code: "NETWORK" }) }
    function loaded() { return Promise.resolve({ count: 3 }) }

    Flow {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        Repeater {
            model: [sheet.never, sheet.failing, sheet.loaded]

            GlassPanel {
                required property var modelData
                width: Math.max(200, Math.min(320, (sheet.width - 80) / 3))
                height: 340
                radius: 22

                DataLoaderView {
                    id: view
                    anchors.fill: parent
                    loader: DataLoader { load: modelData }
                    builder: Component {
                        Column {
                            padding: 16
                            spacing: 8
                            NText { text: L10n.tr("Загружено", "Loaded"); textStyle: Theme.sectionTitle }
                            Sub { text: L10n.tr("Записей: ", "Records: ") + view.loader.data.count }
                        }
                    }
                }
            }
        }
    }
}
