/*
 * Turns a failure into a sentence for the user by searching a fixed table of codes, each with a
 * Russian and an English text. An exception is first reduced to its code, so both entry points end
 * in the same lookup.
 */
#include "ApiErrorText.h"

#include "api/ApiException.h"
#include "l10n/Tr.h"

#include <array>

namespace norvi {

namespace {

// Rows are filled by position, so swapping the two texts would still compile. The array size must
// equal the number of rows: a surplus entry would hold null pointers and match an empty code
// before the generic text is reached.
struct CodeText
{
    const char *code;
    const char *ru;
    const char *en;
};

// clang-format off
const std::array<CodeText, 14> kTexts = {{
    {"NETWORK",
     "Нет связи с сервером. Проверьте интернет и повторите.",
     "No connection to the server. Check your internet and try again."},
    {"HANDLE_TAKEN",
     "Это имя уже занято. Выберите другое.",
     "This name is already taken. Choose another one."},
    {"ACCOUNT_NOT_FOUND",
     "Аккаунт с таким именем не найден. Проверьте написание.",
     "No account with this name. Check the spelling."},
    {"NO_APPROVER",
     "У этого аккаунта нет устройства, на котором можно подтвердить вход.",
     "This account has no device that can confirm the sign-in."},
    {"TOO_MANY_REQUESTS_FOR_ACCOUNT",
     "К этому аккаунту отправлено слишком много запросов входа. Подождите несколько минут.",
     "Too many sign-in requests were sent to this account. Wait a few minutes."},
    {"SIGNIN_BLOCKED",
     "Вход с этого адреса временно заблокирован владельцем аккаунта. Попробуйте позже.",
     "Sign-in from this address is temporarily blocked by the account owner. Try again later."},
    {"REQUEST_EXPIRED",
     "Запрос уже не действует.",
     "The request is no longer valid."},
    {"REQUEST_DENIED",
     "Запрос отклонён.",
     "The request was denied."},
    {"RECOVERY_KEY_INVALID",
     "Ключ восстановления не подходит. Проверьте имя и ключ.",
     "The recovery key does not match. Check the name and the key."},
    {"VERIFY_CODE_INVALID",
     "Код не подходит. Уточните его у человека по телефону.",
     "The code does not match. Ask the person again by phone."},
    {"RATE_LIMITED",
     "Слишком много попыток. Подождите немного и повторите.",
     "Too many attempts. Wait a little and try again."},
    {"VALIDATION",
     "Проверьте введённые данные.",
     "Check the data you entered."},
    {"LIMIT_REACHED",
     "Достигнут лимит.",
     "The limit has been reached."},
    {"DEVICE_REVOKED",
     "Это устройство удалено из аккаунта.",
     "This device was removed from the account."},
}};
// clang-format on

} // namespace

QString apiErrorTextForCode(const QString &code)
{
    // Case counts: "NETWORK" finds its row, while "network" runs through the whole table and gets
    // the generic text. The texts hold Cyrillic, so they are decoded as UTF-8; the codes are plain
    // ASCII.
    for (const CodeText &entry : kTexts) {
        if (code == QLatin1String(entry.code))
            return tr(QString::fromUtf8(entry.ru), QString::fromUtf8(entry.en));
    }
    return tr(QStringLiteral("Что-то пошло не так. Повторите попытку."),
              QStringLiteral("Something went wrong. Please try again."));
}

QString apiErrorText(std::exception_ptr error)
{
    QString code;
    // Rethrowing a null pointer is undefined behaviour, so a null error skips the block and keeps
    // the empty code.
    if (error) {
        // The stored exception has to be thrown again to learn its type. The empty catch-all keeps
        // other types from leaving the function.
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            code = e.code();
        } catch (...) {
        }
    }
    return apiErrorTextForCode(code);
}

} // namespace norvi
