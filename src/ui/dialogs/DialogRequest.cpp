#include "DialogRequest.h"

#include "UiLog.h"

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

bool DialogRequest::submit(const QString &text)
{
    // A login closes only with its user name and password (submitLogin).
    if (m_closing || m_kind == Kind::Login || !isValid(text)) {
        return false;
    }
    finish(QVariant(text.trimmed()));
    return true;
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
    m_closing = true;
    m_result = keep || !result ? result : std::optional<QVariant>(true);
    Q_EMIT closingChanged();
    m_completion.complete(std::move(result));
}

} // namespace norvi
