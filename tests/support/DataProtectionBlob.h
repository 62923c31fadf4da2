#pragma once

#include <QByteArray>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace norvi::test {

// Whether this Windows program runs under Wine, which exports its version from ntdll.
inline bool runsUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Whether bytes are sealed by the Windows data protection API: such a blob starts with its
// version (1, a little-endian 32-bit number) and the GUID of the system's protection provider,
// df9d8cd0-1501-11d1-8c7a-00c04fc297eb, in its binary form. Wine's own implementation writes the
// same version followed by its own mark instead; that is accepted only under Wine.
inline bool isDataProtectionBlob(const QByteArray &bytes)
{
    static const QByteArray windows = QByteArray::fromHex("01000000"
                                                          "d08c9ddf0115d1118c7a00c04fc297eb");
    static const QByteArray wine = QByteArray::fromHex("01000000") + QByteArray("Wine Crypt32 ok", 16);
    const QByteArray &header = runsUnderWine() ? wine : windows;
    return bytes.size() > header.size() && bytes.startsWith(header);
}

} // namespace norvi::test
