/*
 * Chooses the word form for a number from its last digits and joins the two.
 */
#include "Plural.h"

#include "l10n/Tr.h"

namespace norvi {

int russianPluralForm(qint64 n)
{
    const qint64 m = n < 0 ? -n : n;
    const qint64 last = m % 10;
    const qint64 lastTwo = m % 100;
    // 21 passes and gets form 0; 111 has lastTwo 11 and ends as form 2.
    if (last == 1 && lastTwo != 11) {
        return 0;
    }
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return 1;
    }
    return 2;
}

QString counted(qint64 n, const CountedWord &word)
{
    const QString number = QString::number(n);
    const int form = russianPluralForm(n);
    const QString &ru = form == 0 ? word.ruOne : form == 1 ? word.ruFew : word.ruMany;
    // English takes the singular for exactly 1, so 21 pairs ruOne with enMany.
    return number + QLatin1Char(' ') + norvi::tr(ru, n == 1 ? word.enOne : word.enMany);
}

} // namespace norvi
