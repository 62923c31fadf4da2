#pragma once

#include "RandomSource.h"
#include "RunTask.h"
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretBox.h"
#include "crypto/SecretStoreError.h"

#include <QTest>

#include <QCoroTask>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

// Fakes and helpers shared by the session's unit and integration tests.
namespace norvi::test {

// ---- Fakes of the platform -----------------------------------------------------------------

// What a protected store holds, shared by every FakeBox over it, so that a session made again
// finds what the previous one left.
struct StoreState
{
    std::optional<QString> content;
    bool failRead = false; // like a file sealed for another user
    bool failWrite = false;
    bool failRemove = false;
    bool keyUnavailable = false; // like a keyring that is locked this run
    bool failProbe = false;
    int writes = 0;
    int removes = 0;
    int probes = 0;
    QStringList keptAside; // what keepAside moved away, oldest first
};

class FakeBox final : public SecretBox
{
public:
    explicit FakeBox(std::shared_ptr<StoreState> state)
        : m_state(std::move(state))
    {}

    QCoro::Task<std::optional<QString>> read() override
    {
        if (m_state->keyUnavailable && m_state->content)
            throw ProtectionError::keyUnavailable(false);
        if (m_state->failRead && m_state->content)
            throw ProtectionError::unprotectFailed();
        co_return std::optional<QString>(m_state->content);
    }
    QCoro::Task<> write(QString text) override
    {
        if (m_state->keyUnavailable)
            throw ProtectionError::keyUnavailable(true);
        if (m_state->failWrite)
            throw SecretStoreError(QStringLiteral("Cannot write the test store"));
        m_state->content = std::move(text);
        ++m_state->writes;
        co_return;
    }
    QCoro::Task<> remove() override
    {
        if (m_state->failRemove)
            throw SecretStoreError(QStringLiteral("Cannot remove the test store"));
        m_state->content.reset();
        ++m_state->removes;
        co_return;
    }
    QCoro::Task<> keepAside(QString) override
    {
        if (m_state->content)
            m_state->keptAside.append(*std::exchange(m_state->content, std::nullopt));
        m_state->failRead = false; // what is left is an empty store
        co_return;
    }
    QCoro::Task<> probe() override
    {
        ++m_state->probes;
        if (m_state->keyUnavailable)
            throw ProtectionError::keyUnavailable(true);
        if (m_state->failProbe)
            throw SecretStoreError(QStringLiteral("Cannot write the test store"));
        co_return;
    }

private:
    std::shared_ptr<StoreState> m_state;
};

// Every random byte is the same, so keys and their seeds are known to the test.
class FixedRandom final : public RandomSource
{
public:
    char byte = 7;
    void fill(void *buffer, qsizetype size) override { std::memset(buffer, byte, size_t(size)); }
};

} // namespace norvi::test

Q_DECLARE_METATYPE(std::optional<QString>)
