#pragma once

#include <QString>

namespace norvi {

// The system's share sheet for one text, where the desktop has one (Windows 10 and later).
class ShareSheet
{
public:
    virtual ~ShareSheet() = default;
    // Opens the share sheet with the text; false when it could not be opened, so that the caller
    // offers another way (the clipboard).
    virtual bool share(const QString &text) = 0;
};

} // namespace norvi
