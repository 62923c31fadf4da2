import QtQuick
import Norvi.Ui

// A labelled one-line input. The help line shows only while there is no error; the error (danger
// red, at most three lines) replaces it. `input` is the text field itself, for formatters. The
// field carries the label as its accessible name and the help or error as its description, so a
// screen reader says them with the field; the lines stay readable as text too.
Column {
    id: root

    property string label
    property alias text: field.text
    property string hint: ""
    property string help: ""
    property color helpColor: Theme.muted
    property string error: ""
    property alias maximumLength: field.maximumLength
    property alias inputMethodHints: field.inputMethodHints
    property alias horizontalAlignment: field.horizontalAlignment
    property alias font: field.font
    property alias inputEnabled: field.enabled
    // none, words or characters
    property string capitalization: "none"
    property bool autofocus: false
    // The keyboard's action key: Qt.EnterKeyNext or Qt.EnterKeyDone.
    property int enterKeyType: Qt.EnterKeyDefault
    property Item suffix: null
    readonly property alias input: field

    signal edited(string text)
    signal submitted()

    spacing: 8

    // focus alone is not enough on a page pushed onto a stack that does not hold the focus itself;
    // and a page being pushed is not in its window yet when it completes.
    Component.onCompleted: {
        if (autofocus)
            Qt.callLater(() => field.forceActiveFocus())
    }

    NText {
        objectName: "label"
        width: root.width
        text: root.label
        // Said as the field's name already.
        Accessible.ignored: true
        textStyle: Theme.caption
        wrapMode: Text.Wrap
    }
    NTextField {
        id: field
        objectName: "field"
        width: root.width
        rightPadding: Theme.inputPaddingH + (root.suffix ? root.suffix.width + 4 : 0)
        // Input methods know no "words"; sentences is the nearest that capitalises at all.
        capitalization: root.capitalization === "characters" ? "characters"
                        : root.capitalization === "words" ? "sentences" : "none"
        focus: root.autofocus
        EnterKey.type: root.enterKeyType
        Accessible.name: root.label
        Accessible.description: root.error !== "" ? root.error : root.help
        onTextEdited: root.edited(text)
        onAccepted: root.submitted()

        // The hint follows the input's alignment (the field's own placeholder stays at the left).
        Text {
            objectName: "hint"
            x: field.leftPadding
            y: field.topPadding
            width: field.width - field.leftPadding - field.rightPadding
            height: field.height - field.topPadding - field.bottomPadding
            text: root.hint
            Accessible.ignored: true
            font: field.font
            color: field.placeholderTextColor
            horizontalAlignment: field.horizontalAlignment
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            visible: !field.length && !field.preeditText
        }
        Slot {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            item: root.suffix
        }
    }
    NText {
        objectName: "help"
        width: root.width
        visible: root.error === "" && root.help !== ""
        text: root.help
        textStyle: Theme.caption
        color: root.helpColor
        wrapMode: Text.Wrap
    }
    NText {
        objectName: "error"
        width: root.width
        visible: root.error !== ""
        text: root.error
        textStyle: Theme.caption
        color: Theme.danger
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
