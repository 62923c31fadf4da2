#include "ImagePages.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace norvi::win {

ImagePagesTrim trimImagePages()
{
    ImagePagesTrim done;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const auto *address = static_cast<const char *>(system.lpMinimumApplicationAddress);
    const auto *end = static_cast<const char *>(system.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        const DWORD access = region.Protect & 0xFF;
        const bool readOnly =
            access == PAGE_READONLY || access == PAGE_EXECUTE || access == PAGE_EXECUTE_READ;
        if (region.State == MEM_COMMIT && region.Type == MEM_IMAGE && readOnly &&
            !(region.Protect & PAGE_GUARD)) {
            // Unlocking pages that were never locked takes them out of the working set; the call
            // then reports ERROR_NOT_LOCKED, which is the outcome wanted here.
            VirtualUnlock(region.BaseAddress, region.RegionSize);
            ++done.regions;
            done.bytes += static_cast<long long>(region.RegionSize);
        }
        address = static_cast<const char *>(region.BaseAddress) + region.RegionSize;
    }
    return done;
}

} // namespace norvi::win
