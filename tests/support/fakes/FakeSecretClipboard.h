#pragma once

#include "recoverykey/SecretClipboard.h"

#include <QStringList>

namespace norvi::fakes {

// Keeps every text put on the clipboard instead of touching the desktop's.
class FakeSecretClipboard final : public SecretClipboard
{
public:
    void setText(const QString &text) override { texts.append(text); }

    QStringList texts;
};

} // namespace norvi::fakes
