/*
 * Wraps the one Win32 call that sets this process's AppUserModelID, reporting failure as false.
 */
#include "AppIdentity.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shobjidl.h>

namespace norvi::win {

bool setProcessAppUserModelId(const std::wstring &id)
{
    return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.c_str()));
}

} // namespace norvi::win
