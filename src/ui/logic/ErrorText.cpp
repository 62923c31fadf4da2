#include "ErrorText.h"

#include "api/ApiException.h"
#include "l10n/Tr.h"

#include <array>

namespace norvi {

namespace {

struct Sentence
{
    const char *ru = nullptr;
    const char *en = nullptr;
};

// A code with its sentence per audience; an empty sentence means that audience gets its generic
// text for this code.
struct CodeRow
{
    const char *code;
    Sentence signedIn;
    Sentence onboarding;
};

// The row with the empty code is the generic text of each audience.
// clang-format off
const std::array<CodeRow, 18> kRows = {{
    {"",
     {"Не удалось выполнить действие. Попробуйте ещё раз.",
      "The action failed. Please try again."},
     {"Что-то пошло не так. Повторите попытку.",
      "Something went wrong. Please try again."}},
    {"NETWORK",
     {"Нет связи с сервером",
      "No connection to the server"},
     {"Нет связи с сервером. Проверьте интернет и повторите.",
      "No connection to the server. Check your internet and try again."}},
    {"LAST_FACTOR",
     {"Это последний способ входа. Сначала добавьте другой.",
      "This is your last way to sign in. Add another one first."},
     {}},
    {"LIMIT_REACHED",
     {"Достигнут предел. Удалите что-нибудь ненужное и повторите.",
      "The limit is reached. Remove something you no longer need and try again."},
     {"Достигнут лимит.",
      "The limit has been reached."}},
    {"REAUTH_REQUIRED",
     {"Подтвердите личность заново и повторите действие.",
      "Confirm your identity again and repeat the action."},
     {}},
    {"VERIFY_CODE_INVALID",
     {"Код неверный.",
      "The code is incorrect."},
     {"Код не подходит. Уточните его у человека по телефону.",
      "The code does not match. Ask the person again by phone."}},
    {"RATE_LIMITED",
     {"Слишком много попыток. Подождите немного.",
      "Too many attempts. Please wait a little."},
     {"Слишком много попыток. Подождите немного и повторите.",
      "Too many attempts. Wait a little and try again."}},
    {"REQUEST_EXPIRED",
     {"Код недействителен или срок его действия истёк.",
      "The code is invalid or has expired."},
     {"Запрос уже не действует.",
      "The request is no longer valid."}},
    {"NOT_FOUND",
     {"Код недействителен или срок его действия истёк.",
      "The code is invalid or has expired."},
     {}},
    {"DEVICE_REVOKED",
     {"Это устройство больше не в аккаунте.",
      "This device is no longer in the account."},
     {"Это устройство удалено из аккаунта.",
      "This device was removed from the account."}},
    {"HANDLE_TAKEN",
     {},
     {"Это имя уже занято. Выберите другое.",
      "This name is already taken. Choose another one."}},
    {"ACCOUNT_NOT_FOUND",
     {},
     {"Аккаунт с таким именем не найден. Проверьте написание.",
      "No account with this name. Check the spelling."}},
    {"NO_APPROVER",
     {},
     {"У этого аккаунта нет устройства, на котором можно подтвердить вход.",
      "This account has no device that can confirm the sign-in."}},
    {"TOO_MANY_REQUESTS_FOR_ACCOUNT",
     {},
     {"К этому аккаунту отправлено слишком много запросов входа. Подождите несколько минут.",
      "Too many sign-in requests were sent to this account. Wait a few minutes."}},
    {"SIGNIN_BLOCKED",
     {},
     {"Вход с этого адреса временно заблокирован владельцем аккаунта. Попробуйте позже.",
      "Sign-in from this address is temporarily blocked by the account owner. Try again later."}},
    {"REQUEST_DENIED",
     {},
     {"Запрос отклонён.",
      "The request was denied."}},
    {"RECOVERY_KEY_INVALID",
     {},
     {"Ключ восстановления не подходит. Проверьте имя и ключ.",
      "The recovery key does not match. Check the name and the key."}},
    {"VALIDATION",
     {},
     {"Проверьте введённые данные.",
      "Check the data you entered."}},
}};
// clang-format on

using Column = Sentence CodeRow::*;

QString sentenceFor(const QString &code, Column column)
{
    const CodeRow *generic = &kRows.front();
    if (!code.isEmpty()) {
        for (const CodeRow &row : kRows) {
            if (code == QLatin1String(row.code)) {
                const Sentence &sentence = row.*column;
                if (sentence.en) {
                    return tr(QString::fromUtf8(sentence.ru), QString::fromUtf8(sentence.en));
                }
                break;
            }
        }
    }
    const Sentence &fallback = generic->*column;
    return tr(QString::fromUtf8(fallback.ru), QString::fromUtf8(fallback.en));
}

QString codeOf(std::exception_ptr error)
{
    if (!error) {
        return QString();
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
        return QString();
    }
}

} // namespace

QString errorTextForCode(const QString &code)
{
    return sentenceFor(code, &CodeRow::signedIn);
}

QString errorText(std::exception_ptr error)
{
    return errorTextForCode(codeOf(error));
}

QString apiErrorTextForCode(const QString &code)
{
    return sentenceFor(code, &CodeRow::onboarding);
}

QString apiErrorText(std::exception_ptr error)
{
    return apiErrorTextForCode(codeOf(error));
}

} // namespace norvi
