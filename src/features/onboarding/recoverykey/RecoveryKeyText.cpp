/*
 * Reduces key text to one comparable form, which the other functions cut into groups or check by
 * its ending.
 */
#include "RecoveryKeyText.h"

namespace norvi {

QString normalizeRecoveryKey(const QString &text)
{
    const QString upper = text.toUpper();
    QString key;
    key.reserve(kRecoveryKeyLength);
    for (QChar c : upper) {
        // Counts kept characters, not input length, so separators do not use up the 24.
        if (key.size() == kRecoveryKeyLength) {
            break;
        }
        if (c == u'O') {
            c = u'0';
        } else if (c == u'I' || c == u'L') {
            c = u'1';
        }
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
            key.append(c);
        }
    }
    return key;
}

QString groupRecoveryKey(const QString &text)
{
    QString grouped;
    grouped.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        if (i > 0) {
            grouped.append(u'-');
        }
        grouped.append(text.mid(i, 4));
    }
    return grouped;
}

QString last4(const QString &key)
{
    return normalizeRecoveryKey(key).right(4);
}

bool recoveryKeyConfirmed(const QString &key, const QString &check)
{
    const QString expected = last4(key);
    // A key ending in 7QF0 accepts "7q-fo". The empty case is refused first, or an empty check
    // would confirm an empty key.
    return !expected.isEmpty() && normalizeRecoveryKey(check) == expected;
}

} // namespace norvi
