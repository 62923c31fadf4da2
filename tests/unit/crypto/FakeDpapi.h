#pragma once

#include "crypto/Dpapi.h"
#include "crypto/ProtectionError.h"

namespace norvi::test {

// Stands in for the platform's protection: "sealed:<key>:" and the bytes XOR-ed, so a test can
// tell which key sealed a file, and can make either operation fail on demand.
class FakeDpapi final : public Dpapi
{
public:
    explicit FakeDpapi(char key = 'A')
        : m_key(key)
    {}

    bool failProtect = false;
    bool failUnprotect = false;
    int protectCalls = 0;

    QByteArray protect(QByteArrayView plain) override
    {
        ++protectCalls;
        if (failProtect)
            throw ProtectionError::protectFailed();
        return prefix() + scramble(plain);
    }

    QByteArray unprotect(QByteArrayView sealed) override
    {
        if (failUnprotect || !sealed.startsWith(prefix()))
            throw ProtectionError::unprotectFailed();
        return scramble(sealed.sliced(prefix().size()));
    }

    QByteArray prefix() const { return QByteArray("sealed:") + m_key + ':'; }

private:
    QByteArray scramble(QByteArrayView bytes) const
    {
        QByteArray out(bytes.data(), bytes.size());
        for (char &c : out)
            c = char(c ^ 0x5a);
        return out;
    }

    char m_key;
};

} // namespace norvi::test
