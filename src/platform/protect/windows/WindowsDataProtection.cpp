#include "WindowsDataProtection.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace norvi::windows {

namespace {

using CryptProtectDataFn = BOOL(WINAPI *)(DATA_BLOB *, LPCWSTR, DATA_BLOB *, PVOID,
                                          CRYPTPROTECT_PROMPTSTRUCT *, DWORD, DATA_BLOB *);
using CryptUnprotectDataFn = BOOL(WINAPI *)(DATA_BLOB *, LPWSTR *, DATA_BLOB *, PVOID,
                                            CRYPTPROTECT_PROMPTSTRUCT *, DWORD, DATA_BLOB *);
using LocalFreeFn = HLOCAL(WINAPI *)(HLOCAL);

template <typename Fn> Fn lookUp(HMODULE module, const char *name)
{
    if (!module)
        return nullptr;
    // GetProcAddress hands out a generic function pointer; going through void * keeps the cast
    // to the real signature free of type-punning warnings.
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

struct Functions
{
    CryptProtectDataFn protect = nullptr;
    CryptUnprotectDataFn unprotect = nullptr;
    LocalFreeFn localFree = nullptr;
};

// Opened and looked up once, at first use. crypt32 is loaded from the system directory only, so
// a planted copy beside the executable or in the working directory is never picked up.
const Functions &functions()
{
    static const Functions loaded = [] {
        Functions f;
        HMODULE crypt32 = LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
        f.protect = lookUp<CryptProtectDataFn>(crypt32, "CryptProtectData");
        f.unprotect = lookUp<CryptUnprotectDataFn>(crypt32, "CryptUnprotectData");
        f.localFree = lookUp<LocalFreeFn>(kernel32, "LocalFree");
        return f;
    }();
    return loaded;
}

// Releases the output of a data-protection call on every path, wiping it first: after an
// unprotect it is the plain secret.
class OutputGuard
{
public:
    OutputGuard(DATA_BLOB &blob, LocalFreeFn localFree)
        : m_blob(blob)
        , m_localFree(localFree)
    {}
    OutputGuard(const OutputGuard &) = delete;
    OutputGuard &operator=(const OutputGuard &) = delete;
    ~OutputGuard()
    {
        if (m_blob.pbData) {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            m_localFree(m_blob.pbData);
            m_blob.pbData = nullptr;
            m_blob.cbData = 0;
        }
    }

private:
    DATA_BLOB &m_blob;
    LocalFreeFn m_localFree;
};

// Owns the copy of the input handed to the call; at least one byte long, so that even an empty
// input has a valid pointer, and wiped before it is freed.
class InputBuffer
{
public:
    explicit InputBuffer(const std::vector<unsigned char> &input)
        : m_bytes(std::max<std::size_t>(input.size(), 1), 0)
    {
        if (!input.empty())
            std::memcpy(m_bytes.data(), input.data(), input.size());
    }
    InputBuffer(const InputBuffer &) = delete;
    InputBuffer &operator=(const InputBuffer &) = delete;
    ~InputBuffer() { SecureZeroMemory(m_bytes.data(), m_bytes.size()); }

    BYTE *data() { return m_bytes.data(); }

private:
    std::vector<BYTE> m_bytes;
};

DataProtectionResult failure(bool isProtect, unsigned long systemError)
{
    DataProtectionResult result;
    result.error = isProtect ? "DPAPI protect failed" : "DPAPI unprotect failed";
    result.systemError = systemError;
    return result;
}

DataProtectionResult run(const std::vector<unsigned char> &input, bool isProtect)
{
    const Functions &f = functions();
    if (!f.localFree || (isProtect ? !f.protect : !f.unprotect))
        return failure(isProtect, ERROR_PROC_NOT_FOUND);
    if (input.size() > std::numeric_limits<DWORD>::max())
        return failure(isProtect, ERROR_INVALID_PARAMETER);

    try {
        InputBuffer buffer(input);
        DATA_BLOB in{};
        in.cbData = static_cast<DWORD>(input.size());
        in.pbData = buffer.data();
        DATA_BLOB out{};
        OutputGuard guard(out, f.localFree);

        // CRYPTPROTECT_UI_FORBIDDEN alone: bound to the current user, never to the machine, and
        // never a prompt. No description, entropy or prompt structure.
        const BOOL ok =
            isProtect ? f.protect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                      : f.unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
        if (!ok)
            return failure(isProtect, GetLastError());

        DataProtectionResult result;
        result.ok = true;
        if (out.cbData > 0)
            result.bytes.assign(out.pbData, out.pbData + out.cbData);
        return result;
    } catch (const std::bad_alloc &) {
        return failure(isProtect, ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace

DataProtectionResult protectData(const std::vector<unsigned char> &plain)
{
    return run(plain, true);
}

DataProtectionResult unprotectData(const std::vector<unsigned char> &sealed)
{
    return run(sealed, false);
}

} // namespace norvi::windows
