#pragma once

#include "crypto/ProtectionError.h"
#include "crypto/SecretBox.h"

namespace norvi::test {

// A SecretBox in memory, whose reads can be made to fail like an unreadable protected file.
class MemorySecretBox final : public SecretBox
{
public:
    std::optional<QString> stored;
    bool failRead = false;

    QCoro::Task<std::optional<QString>> read() override
    {
        if (failRead)
            throw ProtectionError::unprotectFailed();
        // A copy: QCoro 0.8 moves from any lvalue that is co_returned, members included.
        co_return std::optional<QString>(stored);
    }
    QCoro::Task<> write(QString text) override
    {
        stored = std::move(text);
        co_return;
    }
    QCoro::Task<> remove() override
    {
        stored.reset();
        co_return;
    }
};

} // namespace norvi::test
