/*
 * Turns a failure, given as an exception or as a bare code, into a sentence in Russian and English
 * and hands both to tr. The exception entry points first reduce the error to its code through
 * codeOf, then take the same path as the code entry points, so both forms give equal text for
 * equal codes. The entry points differ in the column they pass to sentenceFor, which searches the
 * one constant table and falls back to its first row. Nothing here changes state, so calls may
 * come in any order.
 */
#include "ErrorText.h"

#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "l10n/Tr.h"

#include <array>

namespace norvi {

namespace {

// One sentence in both languages, as UTF-8 literals. Fill both or neither: the lookup tests en
// alone, so a sentence with only ru counts as empty, and one with only en would hand tr an empty
// Russian text.
struct Sentence
{
    const char *ru = nullptr;
    const char *en = nullptr;
};

// A code with its sentence per audience; an empty sentence means that audience gets its generic
// text for this code.
struct CodeRow
{
    // Compared exactly and case-sensitively, so it has to be spelled as the service sends it. Keep
    // codes unique, since the search stops at the first match.
    QLatin1String code;
    Sentence signedIn;
    Sentence onboarding;
};

// The row with the empty code is the generic text of each audience.
// clang-format off
const std::array<CodeRow, 22> kRows = {{
    {QLatin1String(),
     {"Не удалось выполнить действие. Попробуйте ещё раз.",
      "The action failed. Please try again."},
     {"Что-то пошло не так. Повторите попытку.",
      "Something went wrong. Please try again."}},
    {ErrorCode::network,
     {"Нет связи с сервером",
      "No connection to the server"},
     {"Нет связи с сервером. Проверьте интернет и повторите.",
      "No connection to the server. Check your internet and try again."}},
    {ErrorCode::proxyRefused,
     {"Прокси-сервер этой сети отказал в подключении",
      "A proxy on this network refused the connection"},
     {"Прокси-сервер этой сети отказал в подключении. Проверьте настройки прокси и повторите.",
      "A proxy on this network refused the connection. Check the proxy settings and try again."}},
    {ErrorCode::networkSignIn,
     {"Сеть просит вас войти",
      "The network is asking you to sign in"},
     {"Сеть просит вас войти. Откройте браузер, войдите в сеть и повторите.",
      "The network is asking you to sign in. Open a browser, sign in to the network and try again."}},
    {ErrorCode::lastFactor,
     {"Это последний способ входа. Сначала добавьте другой.",
      "This is your last way to sign in. Add another one first."},
     {}},
    {ErrorCode::limitReached,
     {"Достигнут предел. Удалите что-нибудь ненужное и повторите.",
      "The limit is reached. Remove something you no longer need and try again."},
     {"Достигнут лимит.",
      "The limit has been reached."}},
    {ErrorCode::reauthRequired,
     {"Подтвердите личность заново и повторите действие.",
      "Confirm your identity again and repeat the action."},
     {}},
    {ErrorCode::verifyCodeInvalid,
     {"Код неверный.",
      "The code is incorrect."},
     {"Код не подходит. Уточните его у человека по телефону.",
      "The code does not match. Ask the person again by phone."}},
    {ErrorCode::rateLimited,
     {"Слишком много попыток. Подождите немного.",
      "Too many attempts. Please wait a little."},
     {"Слишком много попыток. Подождите немного и повторите.",
      "Too many attempts. Wait a little and try again."}},
    {ErrorCode::requestExpired,
     {"Код недействителен или срок его действия истёк.",
      "The code is invalid or has expired."},
     {"Запрос уже не действует.",
      "The request is no longer valid."}},
    {ErrorCode::notFound,
     {"Код недействителен или срок его действия истёк.",
      "The code is invalid or has expired."},
     {}},
    {ErrorCode::deviceRevoked,
     {"Это устройство больше не в аккаунте.",
      "This device is no longer in the account."},
     {"Это устройство удалено из аккаунта.",
      "This device was removed from the account."}},
    {ErrorCode::handleTaken,
     {},
     {"Это имя уже занято. Выберите другое.",
      "This name is already taken. Choose another one."}},
    {ErrorCode::accountNotFound,
     {},
     {"Аккаунт с таким именем не найден. Проверьте написание.",
      "No account with this name. Check the spelling."}},
    {ErrorCode::noApprover,
     {},
     {"У этого аккаунта нет устройства, на котором можно подтвердить вход.",
      "This account has no device that can confirm the sign-in."}},
    {ErrorCode::tooManyRequestsForAccount,
     {},
     {"К этому аккаунту отправлено слишком много запросов входа. Подождите несколько минут.",
      "Too many sign-in requests were sent to this account. Wait a few minutes."}},
    {ErrorCode::signinBlocked,
     {},
     {"Вход с этого адреса временно заблокирован владельцем аккаунта. Попробуйте позже.",
      "Sign-in from this address is temporarily blocked by the account owner. Try again later."}},
    {ErrorCode::requestDenied,
     {},
     {"Запрос отклонён.",
      "The request was denied."}},
    {ErrorCode::recoveryKeyInvalid,
     {},
     {"Ключ восстановления не подходит. Проверьте имя и ключ.",
      "The recovery key does not match. Check the name and the key."}},
    {ErrorCode::validation,
     {},
     {"Проверьте введённые данные.",
      "Check the data you entered."}},
    {ErrorCode::notEnoughContacts,
     {},
     {"У этого аккаунта меньше доверенных контактов, чем нужно для восстановления. Войдите по ключу восстановления.",
      "This account has fewer trusted contacts than a recovery needs. Sign in with the recovery key instead."}},
    {ErrorCode::alreadyAnswered,
     {},
     {"Вы уже ответили на эту просьбу.",
      "You have already answered this request."}},
}};
// clang-format on

using Column = Sentence CodeRow::*;

// Picks the row by code and the sentence by column, a pointer to one of the two Sentence members
// of CodeRow, so one search serves both audiences. For handleTaken the onboarding column gives
// "This name is already taken. Choose another one.", while the signed-in column is empty there and
// ends at "The action failed. Please try again."
QString sentenceFor(const QString &code, Column column)
{
    // The generic row is found by position, not by its empty code, so it must stay first in the
    // table.
    const CodeRow *generic = &kRows.front();
    // Without a code there is nothing to search for; the generic text follows directly.
    if (!code.isEmpty()) {
        for (const CodeRow &row : kRows) {
            if (code == row.code) {
                const Sentence &sentence = row.*column;
                // A sentence left as {} has null pointers. It must not reach tr, or the screen
                // would show a blank message instead of the generic one.
                if (sentence.en) {
                    return tr(QString::fromUtf8(sentence.ru), QString::fromUtf8(sentence.en));
                }
                // The code is known but has no wording for this audience; later rows can't add
                // one, so the search ends.
                break;
            }
        }
    }
    // Reached for an empty code, an unknown code and an empty sentence alike. Nothing checks this
    // row, so both of its columns need text in both languages.
    const Sentence &fallback = generic->*column;
    return tr(QString::fromUtf8(fallback.ru), QString::fromUtf8(fallback.en));
}

// Gives an empty string when apiErrorOf finds no ApiException, which sentenceFor answers with the
// generic text. Other kinds of exception thus need no branch of their own.
QString codeOf(const std::exception_ptr &error)
{
    const std::optional<ApiException> apiError = apiErrorOf(error);
    return apiError ? apiError->code() : QString();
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

// The same lookup in the other column: lastFactor, worded only for signed-in pages, gives
// "Something went wrong. Please try again." here.
QString apiErrorTextForCode(const QString &code)
{
    return sentenceFor(code, &CodeRow::onboarding);
}

QString apiErrorText(std::exception_ptr error)
{
    return apiErrorTextForCode(codeOf(error));
}

} // namespace norvi
