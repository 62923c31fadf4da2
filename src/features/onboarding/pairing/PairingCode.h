#pragma once

#include "kit/InputFormatters.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace norvi {

// The one-time code the web account shows under "Add device": 8 characters of Crockford's Base32
// (0-9 and A-Z without I, L, O and U), shown and typed as two groups of four, "XXXX-XXXX". The
// hyphen is never sent.
inline constexpr int kPairingCodeLength = 8;

// The pattern of a whole code, hyphen removed.
const QRegularExpression &pairingCodeRe();

// The candidate code in a typed text: upper case, O read as 0, I and L as 1, everything but
// ASCII digits and upper-case Latin letters dropped, at most 8 characters kept. U is left alone:
// a typed code with a U is complete by length and the service refuses it.
QString normalizePairingCode(const QString &text);

// The code in a pasted text: a bare code (with or without its hyphen, spaces around), a
// norviid://pair?code= link, or any other link whose query has a "code". A norviid link to
// anything but "pair", a bare text with anything but letters, digits, hyphens and spaces, a text
// that does not make a whole valid code, and a text far longer than any link are nothing.
std::optional<QString> parsePairingCode(const QString &text);

// A normalised code as the field shows it: a hyphen after the fourth character once there are
// more than four.
QString formatPairingCode(const QString &normalized);

// The code field's formatter: every edit is normalised and grouped, the caret goes to the end.
// A character typed into a full code is refused rather than pushing the last one out, and a
// pairing link pasted into the field gives its code.
InputFormatter pairingFormatter();

} // namespace norvi
