#pragma once

#include "helpers/SessionSource.h"

#include <QStringList>

namespace norvi::testing {

// A session for page tests: the test moves the revision, sends plain change notifications and
// scripts the answers to unlock requests.
class FakeSessionSource : public SessionSource
{
public:
    using SessionSource::SessionSource;

    int revision() const override { return m_revision; }

    void bumpRevision()
    {
        ++m_revision;
        Q_EMIT changed();
    }
    // A change that leaves the revision alone, such as the online flag.
    void notifyWithoutRevision() { Q_EMIT changed(); }

    UnlockVerdict unlockAnswer = UnlockVerdict::allowed;
    bool unlockThrows = false;
    QStringList unlockReasons;

    QCoro::Task<UnlockVerdict> unlock(QString reason) override
    {
        unlockReasons.append(reason);
        if (unlockThrows) {
            throw std::runtime_error("platform prompt failed");
        }
        co_return unlockAnswer;
    }

private:
    int m_revision = 1;
};

} // namespace norvi::testing
