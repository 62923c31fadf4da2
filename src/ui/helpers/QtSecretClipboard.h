#pragma once

#include "SecretClipboard.h"

namespace norvi {

// The system clipboard. The text is marked as a secret for the clipboard managers that honour such
// marks (KDE's password hint, Windows' history and cloud formats), so their histories keep no copy.
// Without an application object (after it has gone) every call does nothing.
class QtSecretClipboard final : public SecretClipboard
{
public:
    void setText(const QString &text) override;
    QString text() const override;
    void clear() override;
};

} // namespace norvi
