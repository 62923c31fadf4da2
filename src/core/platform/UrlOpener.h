#pragma once

#include <QUrl>

namespace norvi {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Opens a web address in the user's browser; false when it was refused or failed.
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace norvi
