#pragma once

#include "dialogs/Prompter.h"

#include <QCoroTask>

namespace norvi {

class NorviApi;

// Whether the account keeps a way in once this computer signs out.
enum class OtherDevices
{
    None,    // this is the account's only device: only the recovery key gets back in
    Some,    // another device can approve the next sign-in
    Unknown, // the service could not say
};

// Asks the service for the account's devices; a failure is Unknown, never thrown.
QCoro::Task<OtherDevices> otherDevicesOf(NorviApi &api);

// The question before signing this computer out; on the only device it warns that the recovery
// key will then be needed to get back in.
ConfirmOptions signOutConfirm(OtherDevices others);

} // namespace norvi
