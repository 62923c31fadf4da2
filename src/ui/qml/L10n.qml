pragma Singleton
import QtQml
import Norvi.Ui

// Texts are written where they are used, as a pair: L10n.tr("Назад", "Back"). Reading `isEn`
// here makes every binding that calls tr() follow a change of language at once.
QtObject {
    readonly property string locale: LocaleSource.locale
    readonly property bool isEn: locale === "en"

    function tr(ru, en) {
        return isEn ? en : ru
    }
}
