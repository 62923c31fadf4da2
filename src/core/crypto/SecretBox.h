#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace norvi {

// A store for one text secret. The operations are asynchronous for the callers' sake; each does
// its file work in one synchronous stretch, so two operations on one store never interleave.
class SecretBox
{
public:
    virtual ~SecretBox() = default;

    // The stored text, or none when nothing is stored. Throws when something is stored but cannot
    // be read or opened (ProtectionError, SecretStoreError).
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Replaces the stored text; on failure the previous text stays in place.
    virtual QCoro::Task<> write(QString text) = 0;
    // Removes the stored text; nothing happens when nothing is stored.
    virtual QCoro::Task<> remove() = 0;
    // Moves what is stored out of the way under a name carrying stamp, so that the next write
    // cannot replace it; nothing is deleted. Throws SecretStoreError when it cannot be moved.
    // This base cannot keep anything aside and always throws.
    virtual QCoro::Task<> keepAside(QString stamp);
    // Proves that a secret can be sealed, written and read back here, without touching what is
    // stored. Throws the error that a real write or read would have met. The base has nothing
    // to prove.
    virtual QCoro::Task<> probe();

    // The platform's store: a protected file name + ".bin" in the data directory, sealed by the
    // active Dpapi backend. Both are looked up when an operation runs, not here.
    static std::unique_ptr<SecretBox> platform(const QString &name = QStringLiteral("device"));
};

} // namespace norvi
