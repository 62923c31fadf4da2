#pragma once

#include <QString>

namespace norvi {

// The form of a counted Russian word: 0 for 1, 21, 101 (but not 11), 1 for 2-4, 22-24 (but not
// 12-14), 2 for the rest.
int russianPluralForm(qint64 n);

// Russian words come in three forms, English in two. Each pair of texts is {ru, en}.
struct CountedWord
{
    QString ruOne;
    QString ruFew;
    QString ruMany;
    QString enOne;
    QString enMany;
};

// "21 устройство", "5 devices": the number, a space and the word in the current language.
QString counted(qint64 n, const CountedWord &word);

} // namespace norvi
