#pragma once

#include "ClipboardReader.h"

namespace norvi {

// The system clipboard's plain text; empty without a running GUI application.
class SystemClipboardReader final : public ClipboardReader
{
public:
    QString text() const override;
};

} // namespace norvi
