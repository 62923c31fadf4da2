import QtQuick
import QtQuick.Templates as T
import Norvi.Ui

// The themed one-line text input: a faint fill, a thin outline that turns wine when focused, and
// the placeholder in the hint colour.
T.TextField {
    id: field

    // none, sentences or characters: a hint for input methods that capitalise.
    property string capitalization: "none"

    implicitWidth: 280
    implicitHeight: Math.max(contentHeight, placeholder.implicitHeight) + topPadding + bottomPadding
    leftPadding: Theme.inputPaddingH
    rightPadding: Theme.inputPaddingH
    topPadding: Theme.inputPaddingV
    bottomPadding: Theme.inputPaddingV

    font: Theme.input.font
    color: Theme.input.color
    selectionColor: Theme.selection
    selectedTextColor: Theme.text
    placeholderTextColor: Theme.hintColor
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    inputMethodHints: capitalization === "characters" ? Qt.ImhUppercaseOnly
                      : capitalization === "sentences" ? Qt.ImhNone : Qt.ImhNoAutoUppercase

    cursorDelegate: Rectangle {
        width: 1.5
        color: Theme.cursor
        visible: field.activeFocus && field.selectionStart === field.selectionEnd

        SequentialAnimation on opacity {
            running: field.activeFocus
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0; duration: 500; easing.type: Easing.InQuad }
            NumberAnimation { from: 0; to: 1; duration: 500; easing.type: Easing.OutQuad }
        }
    }

    Text {
        id: placeholder
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        visible: !field.length && !field.preeditText
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: field.activeFocus ? Theme.inputFocusBorderWidth : 1
        border.color: field.activeFocus ? Theme.inputFocusBorder : Theme.inputBorder

        Behavior on border.color { ColorAnimation { duration: Theme.fast } }
    }
}
