#pragma once

#include <QString>

namespace norvi {

// Where a copied secret goes: the system clipboard in the program, a recorder in tests.
class SecretClipboard
{
public:
    virtual ~SecretClipboard() = default;
    // Puts text on the clipboard as plain text, marked as a secret where the platform knows how.
    virtual void setText(const QString &text) = 0;
    // The plain text the clipboard holds now; empty when it holds none.
    virtual QString text() const = 0;
    virtual void clear() = 0;
};

} // namespace norvi
