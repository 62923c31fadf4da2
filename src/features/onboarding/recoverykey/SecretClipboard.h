#pragma once

#include <QString>

namespace norvi {

// Where a copied secret goes: the system clipboard in the program, a recorder in tests.
class SecretClipboard
{
public:
    virtual ~SecretClipboard() = default;
    // Puts text on the clipboard as plain text.
    virtual void setText(const QString &text) = 0;
};

} // namespace norvi
