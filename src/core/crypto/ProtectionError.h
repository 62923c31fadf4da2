#pragma once

#include <stdexcept>

namespace norvi {

// Data protection could not seal or open a secret. The text is one of the two fixed failure
// texts and never carries any of the data, so it is safe to show or log.
class ProtectionError : public std::runtime_error
{
public:
    static ProtectionError protectFailed() { return ProtectionError("DPAPI protect failed"); }
    static ProtectionError unprotectFailed() { return ProtectionError("DPAPI unprotect failed"); }
    // The same texts, for a backend whose key is not available this run (a keyring that is
    // locked or not answering): the data may well open on a later try.
    static ProtectionError keyUnavailable(bool forProtect)
    {
        ProtectionError error = forProtect ? protectFailed() : unprotectFailed();
        error.m_keyUnavailable = true;
        return error;
    }

    bool isKeyUnavailable() const { return m_keyUnavailable; }

private:
    explicit ProtectionError(const char *what)
        : std::runtime_error(what)
    {}

    bool m_keyUnavailable = false;
};

} // namespace norvi
