#pragma once

#include "platform/ShareSheet.h"

#include <functional>
#include <memory>

namespace norvi {

namespace winrt {
class ShareSheet;
}

// The Windows share sheet over the program's window (Windows 10 and later). Where the system has
// none (Wine) share() answers false and the caller copies instead.
class WinRtShareSheet final : public ShareSheet
{
public:
    // window gives the native handle of the program's window (null while there is none).
    explicit WinRtShareSheet(std::function<void *()> window);
    ~WinRtShareSheet() override;

    bool share(const QString &text) override;

private:
    std::function<void *()> m_window;
    std::unique_ptr<winrt::ShareSheet> m_sheet;
};

} // namespace norvi
