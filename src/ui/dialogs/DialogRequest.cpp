/*
 * Carries one dialog from opening to its answer. Each way of closing ends in finish(), where the
 * first call wins, the result is stored for the view and the awaiting coroutine is completed. A
 * prompt gets there from submit(), directly or after the wait in runCheck(). Closing and release()
 * are separate steps, so an answered dialog can stay on screen until the view lets it go.
 */
#include "DialogRequest.h"

#include "UiLog.h"
#include "l10n/Tr.h"

namespace norvi {

DialogRequest::DialogRequest(Kind kind, qreal maxWidth, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_maxWidth(maxWidth)
{}

DialogRequest::~DialogRequest()
{
    // A dialog torn down with its window still answers whoever waits for it, in C++ or in QML.
    finish(std::nullopt);
}

void DialogRequest::close(const QVariant &result)
{
    finish(result);
}

void DialogRequest::dismiss()
{
    finish(std::nullopt);
}

bool DialogRequest::isValid(const QString &text) const
{
    const QString trimmed = text.trimmed();
    // A C++ validator takes precedence; the JavaScript one is asked only without it.
    if (m_validate) {
        return m_validate(trimmed);
    }
    if (m_jsValidate.isCallable()) {
        const QJSValue verdict = QJSValue(m_jsValidate).call({QJSValue(trimmed)});
        if (verdict.isError()) {
            qCWarning(lcUi) << "prompt validator threw:" << verdict.toString();
            return false;
        }
        return verdict.toBool();
    }
    return true;
}

// True means the text was accepted, not that the dialog has closed: with a check it stays open and
// busy, and further submits are refused until the check ends.
bool DialogRequest::submit(const QString &text)
{
    // A login closes only with its user name and password (submitLogin).
    if (m_closing || m_busy || m_kind == Kind::Login || !isValid(text)) {
        return false;
    }
    if (m_check) {
        // The task runs on by itself; it checks that the dialog still exists after its wait.
        runCheck(text.trimmed());
        return true;
    }
    finish(QVariant(text.trimmed()));
    return true;
}

QCoro::Task<> DialogRequest::runCheck(QString text)
{
    QPointer<DialogRequest> self(this);
    m_busy = true;
    m_error.clear();
    Q_EMIT checkChanged();
    // Copied into the coroutine's frame, because m_check dies with the request if the dialog is
    // deleted during the wait.
    const std::function<QCoro::Task<QString>(QString)> check = m_check;
    QString refusal;
    try {
        QCoro::Task<QString> call = check(text);
        refusal = co_await std::move(call);
    } catch (...) {
        qCWarning(lcUi) << "a prompt's check failed";
        refusal = norvi::tr(QStringLiteral("Что-то пошло не так. Повторите попытку."),
                            QStringLiteral("Something went wrong. Please try again."));
    }
    // No member may be touched after the wait before this test.
    if (!self) {
        co_return;
    }
    m_busy = false;
    if (refusal.isEmpty()) {
        Q_EMIT checkChanged();
        finish(QVariant(text));
        co_return;
    }
    // Closed meanwhile: nobody sees the refusal.
    if (!m_closing) {
        m_error = refusal;
    }
    Q_EMIT checkChanged();
}

void DialogRequest::clearError()
{
    if (m_error.isEmpty()) {
        return;
    }
    m_error.clear();
    Q_EMIT checkChanged();
}

bool DialogRequest::submitLogin(const QString &user, const QString &password, bool remember)
{
    if (m_closing || m_kind != Kind::Login || user.trimmed().isEmpty()) {
        return false;
    }
    finish(QVariantMap{{QStringLiteral("user"), user.trimmed()},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("remember"), remember}},
           false);
    return true;
}

void DialogRequest::release()
{
    if (!m_closing) {
        finish(std::nullopt);
    }
    Q_EMIT released();
}

void DialogRequest::finish(std::optional<QVariant> result, bool keep)
{
    if (m_closing) {
        return;
    }
    // Set before the signal, so a handler that calls close() again returns at once.
    m_closing = true;
    // Must precede the move below. With keep false, a login's map is stored as true, while the
    // waiter still gets the map.
    m_result = keep || !result ? result : std::optional<QVariant>(true);
    Q_EMIT closingChanged();
    m_completion.complete(std::move(result));
}

} // namespace norvi
