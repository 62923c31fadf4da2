import QtQuick
import Norvi.Ui
import Norvi.Aliases

// "New alias": busy while one is being made, off with the limit as its tool tip at the limit.
NButton {
    required property AliasesViewModel model

    objectName: "createAlias"
    kind: "primary"
    icon: "add_rounded"
    label: L10n.tr("Новый псевдоним", "New alias")
    busy: model.creating
    tooltip: model.limitText
    action: model.atLimit ? null : () => model.create()
}
