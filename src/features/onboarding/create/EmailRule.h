#pragma once

#include <QString>

namespace norvi {

// Whether an e-mail text may be sent with a new account: empty after trimming (no address), or one
// "@" with something on both sides, no white space, and a dot somewhere after the "@".
bool isAcceptableEmail(const QString &text);

} // namespace norvi
