/*
 * Tells protected-storage failures from others by exception type, and words them for the pages.
 */
#include "StorageFailure.h"

#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"
#include "l10n/Tr.h"

namespace norvi {

bool isStorageFailure(const std::exception_ptr &failure)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so no failure is answered before the
    // try.
    if (!failure)
        return false;
    try {
        // Rethrowing is the standard way to learn the type an exception_ptr holds.
        std::rethrow_exception(failure);
    } catch (const ProtectionError &) {
        return true;
    } catch (const SecretStoreError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString storageFailureText()
{
    return norvi::tr(
        QStringLiteral("Этот компьютер не может надёжно сохранить ключ. Разблокируйте хранилище "
                       "ключей и попробуйте снова."),
        QStringLiteral("This computer cannot keep its key safe right now. Unlock the keyring and "
                       "try again."));
}

} // namespace norvi
