#pragma once

#include <QByteArray>

#include <QCoroTask>

#include <functional>

class QObject;

namespace norvi {

// Per-user data protection: seals bytes so that only the same user on the same machine can open
// them again. On Windows this is the system's own protection; elsewhere a backend with the same
// contract. Failures throw ProtectionError with its fixed texts and never reveal the data.
class Dpapi
{
public:
    // Where the secret that seals this computer's files is kept, as the Protection tab tells it.
    enum class KeyPlace
    {
        Unknown,     // not found this run (a locked or silent keyring), or a backend that cannot say
        Keyring,     // the desktop's keyring (Secret Service)
        UserFile,    // a file only this user can read: weaker, any program of the user reads it
        WindowsUser, // the Windows data protection of the user's account
    };

    virtual ~Dpapi() = default;

    // Makes the backend ready (for example fetches a key from a keyring, which can take time).
    // Cheap once ready; a failed preparation is tried again by the next call. Never throws:
    // protect and unprotect fail with their texts while the backend is not ready.
    virtual QCoro::Task<bool> prepare();
    virtual bool isReady() const { return true; }

    // Calls onChance, for as long as context lives, whenever a key that was not available may have
    // become so (the keyring appeared on the bus or was unlocked); the caller then tries again.
    // Backends that never wait for anything never call it.
    virtual void watchAvailability(QObject *context, std::function<void()> onChance);

    // Where the key is kept now; meaningful once prepare() has run.
    virtual KeyPlace describeProtection() const { return KeyPlace::Unknown; }

    virtual QByteArray protect(QByteArrayView plain) = 0;
    virtual QByteArray unprotect(QByteArrayView sealed) = 0;

    // The backend the program uses, chosen at start-up; nullptr until then. Not owned.
    static Dpapi *active();
    static void setActive(Dpapi *backend);
};

} // namespace norvi
