#pragma once

#include "Completion.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace norvi {

// One open dialog of a DialogHost: what to show and, once closed, the value it closed with.
// The view calls close() or dismiss(); the result reaches the awaiting code at once, while the
// view plays its closing animation and then calls release() to take the dialog off the stack.
class DialogRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened through DialogHost")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QQmlComponent *content READ content CONSTANT)
    Q_PROPERTY(qreal maxWidth READ maxWidth CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(bool danger READ danger CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)
    Q_PROPERTY(QString capitalization READ capitalization CONSTANT)
    // A prompt's check of the submitted text is running; its refusal is shown under the field.
    Q_PROPERTY(bool busy READ busy NOTIFY checkChanged)
    Q_PROPERTY(QString error READ error NOTIFY checkChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY closingChanged)
    Q_PROPERTY(QVariant result READ result NOTIFY closingChanged)

public:
    enum class Kind
    {
        Custom,
        Confirm,
        Prompt,
        // A user name and a password (masked), with "remember"; the title and message say for what.
        Login
    };
    Q_ENUM(Kind)

    struct Texts
    {
        QString title;
        QString message;
        QString actionLabel;
        QString hint;
        QString initial;
        QString capitalization = QStringLiteral("none");
        bool danger = false;
    };

    DialogRequest(Kind kind, qreal maxWidth, QObject *parent = nullptr);
    ~DialogRequest() override;

    Kind kind() const { return m_kind; }
    QQmlComponent *content() const { return m_content; }
    void setContent(QQmlComponent *content) { m_content = content; }
    qreal maxWidth() const { return m_maxWidth; }
    QString title() const { return m_texts.title; }
    QString message() const { return m_texts.message; }
    QString actionLabel() const { return m_texts.actionLabel; }
    bool danger() const { return m_texts.danger; }
    QString hint() const { return m_texts.hint; }
    QString initial() const { return m_texts.initial; }
    QString capitalization() const { return m_texts.capitalization; }
    void setTexts(const Texts &texts) { m_texts = texts; }
    void setValidator(std::function<bool(const QString &)> validate) { m_validate = std::move(validate); }
    void setJsValidator(const QJSValue &validate) { m_jsValidate = validate; }
    void setChecker(std::function<QCoro::Task<QString>(QString)> check) { m_check = std::move(check); }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    // The text was edited: the refusal of the one before no longer applies.
    Q_INVOKABLE void clearError();

    bool closing() const { return m_closing; }
    bool hasResult() const { return m_result.has_value(); }
    QVariant result() const { return m_result.value_or(QVariant()); }

    // Closes with a value (the first close wins).
    Q_INVOKABLE void close(const QVariant &result);
    // Closes with nothing: the barrier was clicked or the prompt was cancelled.
    Q_INVOKABLE void dismiss();
    // Whether a prompt may be submitted with this text: the validator sees it trimmed.
    Q_INVOKABLE bool isValid(const QString &text) const;
    // Closes a prompt with the trimmed text when it is valid (and, with a check, once the check
    // has passed); otherwise does nothing.
    Q_INVOKABLE bool submit(const QString &text);
    // Closes a login with {user (trimmed), password, remember} when the user name is not empty;
    // the request keeps no copy of the password (its result reads true).
    Q_INVOKABLE bool submitLogin(const QString &user, const QString &password, bool remember);
    // The view is done with the dialog (its closing animation has ended).
    Q_INVOKABLE void release();

    // What the awaiting code gets: the value, or nothing when dismissed.
    const Completion<std::optional<QVariant>> &completion() const { return m_completion; }

Q_SIGNALS:
    void closingChanged();
    void checkChanged();
    void released();

private:
    void finish(std::optional<QVariant> result, bool keep = true);
    QCoro::Task<> runCheck(QString text);

    Kind m_kind;
    qreal m_maxWidth;
    Texts m_texts;
    QPointer<QQmlComponent> m_content;
    std::function<bool(const QString &)> m_validate;
    QJSValue m_jsValidate;
    std::function<QCoro::Task<QString>(QString)> m_check;
    bool m_busy = false;
    QString m_error;
    bool m_closing = false;
    std::optional<QVariant> m_result;
    Completion<std::optional<QVariant>> m_completion;
};

} // namespace norvi
