#pragma once

#include <QString>

namespace norvi {

// A recovery key is 24 characters, digits and upper-case Latin letters, issued as six groups of
// four joined by "-". People copy keys by hand, so O, I and L are read as 0, 1 and 1: those letters
// never appear in an issued key.
inline constexpr int kRecoveryKeyLength = 24;

// The bare key characters of any text: upper-cased, O read as 0, I and L as 1, everything but
// digits and A-Z dropped, at most the first 24 kept.
QString normalizeRecoveryKey(const QString &text);

// The text cut into groups of four joined by "-"; the last group may be shorter.
QString groupRecoveryKey(const QString &text);

// The last four characters of the normalised key (all of it when shorter).
QString last4(const QString &key);

// True when the normalised check text equals the last four characters of a non-empty key, so
// lower case, a typed O for a zero and stray hyphens or spaces still match.
bool recoveryKeyConfirmed(const QString &key, const QString &check);

} // namespace norvi
