/*
 * Prepares the question asked before signing out. otherDevicesOf() reduces the service's device
 * list to one of three answers, and signOutConfirm() takes that answer and picks the matching
 * wording. A failed request still leads to a usable question, because Unknown has a text of its
 * own.
 */
#include "SignOutConfirm.h"

#include "UiLog.h"
#include "api/NorviApi.h"
#include "async/DescribeFailure.h"
#include "l10n/Tr.h"

namespace norvi {

QCoro::Task<OtherDevices> otherDevicesOf(NorviApi &api)
{
    try {
        // api is held by reference across this suspension, so it must outlive the returned task.
        const SecurityOverview overview = co_await api.security();
        for (const DeviceInfo &device : overview.devices) {
            // One device not marked as current settles the answer; a list with only the current
            // device, or an empty one, ends in None.
            if (!device.current) {
                co_return OtherDevices::Some;
            }
        }
        co_return OtherDevices::None;
    } catch (...) {
        // The handler swallows the exception and control falls through to the Unknown below.
        qCInfo(lcUi).noquote() << "the account's devices could not be counted before signing out:"
                               << describeFailure(std::current_exception());
    }
    co_return OtherDevices::Unknown;
}

ConfirmOptions signOutConfirm(OtherDevices others)
{
    ConfirmOptions options;
    options.title =
        norvi::tr(QStringLiteral("Выйти на этом устройстве?"), QStringLiteral("Sign out on this device?"));
    // Title and button are the same for all three answers; only the message varies. Without a
    // default label the compiler can warn when a new enumerator has no text.
    switch (others) {
    case OtherDevices::Some:
        options.message = norvi::tr(
            QStringLiteral("Устройство будет удалено из аккаунта, ключ на нём стёрт. Чтобы войти снова, "
                           "понадобится подтверждение."),
            QStringLiteral("This device will be removed from the account and its key erased. You will need a "
                           "confirmation to sign in again."));
        break;
    case OtherDevices::None:
        options.message = norvi::tr(
            QStringLiteral(
                "Это единственное устройство вашего аккаунта. Ключ на нём будет стёрт, и вернуться "
                "в аккаунт можно будет только с ключом восстановления."),
            QStringLiteral(
                "This is the only device of your account. Its key will be erased, and you will need "
                "your recovery key to get back in."));
        break;
    case OtherDevices::Unknown:
        // The removal is stated as fact but the need for the recovery key as a condition, since
        // the device count is not known here.
        options.message = norvi::tr(
            QStringLiteral("Устройство будет удалено из аккаунта, ключ на нём стёрт. Если это единственное "
                           "устройство аккаунта, вернуться можно будет только с ключом восстановления."),
            QStringLiteral(
                "This device will be removed from the account and its key erased. If it is the only "
                "device of your account, you will need your recovery key to get back in."));
        break;
    }
    options.confirmLabel = norvi::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out"));
    options.danger = true;
    return options;
}

} // namespace norvi
