import QtQuick
import Norvi.Ui
import Norvi.Security

// "Add a device", opened over the shell: a pairing code for another device of this account, in
// large groups with its countdown and as a QR code of its link. It closes itself once the other
// device has joined. The logic is AddDeviceViewModel's.
SubScreen {
    id: root
    objectName: "addDevicePage"

    required property QtObject session
    property SubPages pages: null
    property AddDeviceViewModel model: AddDeviceViewModel { session: root.session; pages: root.pages }
    readonly property bool showing: model.phase === AddDeviceViewModel.Showing
    readonly property bool wide: root.layout !== NLayout.Phone && root.width >= 640

    title: L10n.tr("Добавить устройство", "Add a device")

    function attachHost() {
        if (!model.dialogHost && root.Window.window)
            model.dialogHost = Ui.hostOf(root)
    }
    Component.onCompleted: attachHost()
    Window.onWindowChanged: attachHost()
    Component.onDestruction: model.detach()

    Connections {
        target: root.model
        function onCloseWanted() { root.goBack() }
    }

    NText {
        width: parent.width
        wrapMode: Text.Wrap
        textStyle: Theme.bodySecondary
        text: L10n.tr("На другом устройстве откройте Norvi ID, выберите «У меня есть Norvi ID», затем «Код из веб-кабинета», и введите этот код или наведите камеру на QR-код.",
                      "On the other device open Norvi ID, choose “I already have a Norvi ID”, then “Code from the web account”, and enter this code or point its camera at the QR code.")
    }
    Item { width: 1; height: 20 }

    GlassPanel {
        id: panel
        objectName: "codePanel"
        width: parent.width
        padding: 20
        implicitHeight: content.implicitHeight + 40

        Grid {
            id: content
            width: parent.width
            columns: root.wide ? 2 : 1
            columnSpacing: 28
            rowSpacing: 20
            readonly property real qrSide: root.wide ? 196 : Math.min(220, width)

            Item {
                objectName: "qrArea"
                width: root.wide ? content.qrSide : content.width
                height: content.qrSide
                visible: root.showing

                QrCode {
                    id: qr
                    objectName: "qrCode"
                    width: content.qrSide
                    height: content.qrSide
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: available
                    text: root.showing ? root.model.link : ""
                    Accessible.role: Accessible.Graphic
                    Accessible.name: L10n.tr("QR-код ссылки для добавления устройства",
                                             "QR code of the link that adds the device")
                }
                NText {
                    objectName: "qrUnavailable"
                    visible: !qr.available
                    width: content.qrSide
                    height: content.qrSide
                    anchors.horizontalCenter: parent.horizontalCenter
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textStyle: Theme.bodySecondary
                    text: L10n.tr("Эта сборка программы не рисует QR-коды: введите код или откройте ссылку на другом устройстве.",
                                  "This build of the program draws no QR codes: enter the code or open the link on the other device.")
                }
            }

            Column {
                width: root.wide ? content.width - content.qrSide - content.columnSpacing : content.width
                spacing: 10

                // The code, in two large groups of four.
                Row {
                    objectName: "codeGroups"
                    visible: root.showing
                    spacing: 16
                    x: root.wide ? 0 : (parent.width - width) / 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: L10n.tr("Код: ", "Code: ") + root.model.codeGroups.join(" ")
                    Repeater {
                        model: root.model.codeGroups
                        delegate: Text {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.family: Theme.mono.font.family
                            font.pixelSize: root.layout === NLayout.Phone ? 34 : 40
                            font.weight: Font.DemiBold
                            font.letterSpacing: 4
                            Accessible.ignored: true
                        }
                    }
                }
                Row {
                    visible: root.showing
                    spacing: 6
                    x: root.wide ? 0 : (parent.width - width) / 2
                    NIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "timer_outlined"
                        size: 18
                        color: Theme.textSecondary
                    }
                    NText {
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: Theme.bodySecondary
                        text: L10n.tr("Код действует ещё", "The code works for")
                        Accessible.ignored: true
                    }
                    NTabularText {
                        objectName: "countdown"
                        anchors.verticalCenter: parent.verticalCenter
                        textStyle: Theme.bodyStrong
                        text: root.model.leftText
                        Accessible.name: L10n.tr("Код действует ещё ", "The code works for ") + root.model.leftText
                    }
                }
                TextEdit {
                    objectName: "pairLink"
                    visible: root.showing
                    width: parent.width
                    horizontalAlignment: root.wide ? TextEdit.AlignLeft : TextEdit.AlignHCenter
                    text: root.model.link
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnTab: false
                    color: Theme.textSecondary
                    selectionColor: Theme.selection
                    font.family: Theme.mono.font.family
                    font.pixelSize: 12
                    wrapMode: TextEdit.WrapAnywhere
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.model.link
                }
                NText {
                    objectName: "waiting"
                    visible: root.showing
                    width: parent.width
                    wrapMode: Text.Wrap
                    horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                    textStyle: Theme.bodySecondary
                    text: L10n.tr("Страница закроется сама, когда устройство присоединится.",
                                  "This page closes by itself once the device has joined.")
                }

                NLoading {
                    visible: root.model.phase === AddDeviceViewModel.Preparing
                    width: parent.width
                }
                NText {
                    objectName: "stateText"
                    visible: !root.showing && root.model.phase !== AddDeviceViewModel.Preparing
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: Theme.body
                    text: root.model.phase === AddDeviceViewModel.Expired
                          ? L10n.tr("Время кода вышло. Получите новый код.", "The code has expired. Get a new code.")
                          : root.model.failureText
                }
                NButton {
                    objectName: "newCode"
                    visible: root.model.phase === AddDeviceViewModel.Expired
                             || root.model.phase === AddDeviceViewModel.Failed
                             || root.model.phase === AddDeviceViewModel.Refused
                    kind: "primary"
                    icon: "refresh_rounded"
                    label: L10n.tr("Новый код", "New code")
                    action: () => root.model.newCode()
                }
            }
        }
    }
    Item { width: 1; height: 24 }
}
