/*
 * Opens the system's share sheet over the window that a callback supplies, and answers false when
 * there is no window or the sheet reports a failure.
 */
#include "WinRtShareSheet.h"

#include "DesktopLog.h"
#include "winrt/WinRtShare.h"

namespace norvi {

WinRtShareSheet::WinRtShareSheet(std::function<void *()> window)
    : m_window(std::move(window))
    , m_sheet(std::make_unique<winrt::ShareSheet>())
{}

WinRtShareSheet::~WinRtShareSheet() = default;

bool WinRtShareSheet::share(const QString &text)
{
    // Asked anew on each call, since the window may come and go during the program's life.
    void *window = m_window ? m_window() : nullptr;
    if (!window)
        return false;
    const long hr = m_sheet->show(window, L"Norvi ID", text.toStdWString());
    if (hr < 0) {
        qCInfo(lcDesktop) << "no share sheet:"
                          << QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

} // namespace norvi
