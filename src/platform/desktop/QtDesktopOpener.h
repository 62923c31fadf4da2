#pragma once

#include "platform/FileOpener.h"
#include "platform/UrlOpener.h"

namespace norvi {

// Opens web pages in the browser and files with their application, through QDesktopServices.
// Web addresses come partly from the service (product pages), so only http and https addresses
// with a host are opened: a file:, smb: or custom-scheme address could start a program.
class QtDesktopOpener final : public UrlOpener, public FileOpener
{
public:
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;

    static bool isWebAddress(const QUrl &url);
};

} // namespace norvi
