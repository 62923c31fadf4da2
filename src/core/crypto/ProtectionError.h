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

private:
    explicit ProtectionError(const char *what)
        : std::runtime_error(what)
    {}
};

} // namespace norvi
