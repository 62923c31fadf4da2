#pragma once

#include <QObject>

#include <QCoroTask>

namespace norvi {

// Asks the platform to confirm that the person at the keyboard is the signed-in user (fingerprint,
// face, PIN or password, whatever the platform offers). Nothing here throws.
class UserVerifier : public QObject
{
    Q_OBJECT
public:
    enum class Result
    {
        Verified,
        Cancelled,     // the user closed the prompt
        Failed,        // the user could not be verified, or the platform failed while asking
        NotSupported,  // nothing could ask: no verification service, action or agent
        NoCredentials, // the platform has no verification method set up for this user
        NoHardware,    // the method needs hardware the device does not have
    };
    Q_ENUM(Result)

    // Whether the platform can verify the user at this moment.
    enum class Availability
    {
        Available,
        NotSupported, // this computer has no way to ask (no verification service or policy)
        Unavailable,  // there is a way, but asking about it failed or timed out just now
    };
    Q_ENUM(Availability)

    using QObject::QObject;

    virtual QCoro::Task<bool> isSupported() = 0;
    // Backends that can tell a failed query from a missing service override this; the default
    // knows only yes and no.
    virtual QCoro::Task<Availability> availability()
    {
        co_return co_await isSupported() ? Availability::Available : Availability::NotSupported;
    }
    // reason is shown in the prompt where the platform lets a program choose its text.
    virtual QCoro::Task<Result> verify(QString reason) = 0;
};

} // namespace norvi
