#include "ErrorText.h"

#include "api/ApiException.h"
#include "l10n/Tr.h"

namespace norvi {

QString errorTextForCode(const QString &code)
{
    if (code == QLatin1String("NETWORK")) {
        return tr(QStringLiteral("Нет связи с сервером"), QStringLiteral("No connection to the server"));
    }
    if (code == QLatin1String("LAST_FACTOR")) {
        return tr(QStringLiteral("Это последний способ входа. Сначала добавьте другой."),
                  QStringLiteral("This is your last way to sign in. Add another one first."));
    }
    if (code == QLatin1String("LIMIT_REACHED")) {
        return tr(QStringLiteral("Достигнут предел. Удалите что-нибудь ненужное и повторите."),
                  QStringLiteral("The limit is reached. Remove something you no longer need and try again."));
    }
    if (code == QLatin1String("REAUTH_REQUIRED")) {
        return tr(QStringLiteral("Подтвердите личность заново и повторите действие."),
                  QStringLiteral("Confirm your identity again and repeat the action."));
    }
    if (code == QLatin1String("VERIFY_CODE_INVALID")) {
        return tr(QStringLiteral("Код неверный."), QStringLiteral("The code is incorrect."));
    }
    if (code == QLatin1String("RATE_LIMITED")) {
        return tr(QStringLiteral("Слишком много попыток. Подождите немного."),
                  QStringLiteral("Too many attempts. Please wait a little."));
    }
    if (code == QLatin1String("REQUEST_EXPIRED") || code == QLatin1String("NOT_FOUND")) {
        return tr(QStringLiteral("Код недействителен или срок его действия истёк."),
                  QStringLiteral("The code is invalid or has expired."));
    }
    if (code == QLatin1String("DEVICE_REVOKED")) {
        return tr(QStringLiteral("Это устройство больше не в аккаунте."),
                  QStringLiteral("This device is no longer in the account."));
    }
    return tr(QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз."),
              QStringLiteral("The action failed. Please try again."));
}

QString errorText(std::exception_ptr error)
{
    if (!error) {
        return errorTextForCode(QString());
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return errorTextForCode(e.code());
    } catch (...) {
        return errorTextForCode(QString());
    }
}

} // namespace norvi
