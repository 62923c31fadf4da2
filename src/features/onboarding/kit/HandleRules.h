#pragma once

#include <QRegularExpression>
#include <QString>

namespace norvi {

// A valid handle: 3 to 32 characters of a-z, 0-9, ".", "_" and "-", beginning and ending with a
// letter or a digit.
const QRegularExpression &handleRe();

// The handle a screen reads from its input: surrounding white space trimmed, lower-cased.
QString handleFromInput(const QString &text);

// Whether an already read handle matches handleRe().
bool isValidHandle(const QString &handle);

// The characters a handle input accepts as typed (upper case is lowered afterwards).
inline constexpr const char *kHandleInputChars = "[A-Za-z0-9._-]";
inline constexpr int kHandleMaxLength = 32;

} // namespace norvi
