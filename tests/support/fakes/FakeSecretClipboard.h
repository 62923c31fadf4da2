#pragma once

#include "helpers/SecretClipboard.h"

#include <QStringList>

namespace norvi::fakes {

// Keeps every text put on the clipboard instead of touching the desktop's; `current` is what the
// clipboard holds now (a test may put the user's own text there).
class FakeSecretClipboard final : public SecretClipboard
{
public:
    void setText(const QString &text) override
    {
        texts.append(text);
        current = text;
    }
    QString text() const override { return current; }
    void clear() override
    {
        ++clears;
        current.clear();
    }

    QStringList texts;
    QString current;
    int clears = 0;
};

} // namespace norvi::fakes
