#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace norvi {

struct ConfirmOptions
{
    QString title;
    QString message;
    QString confirmLabel;
    bool danger = false;
};

struct PromptOptions
{
    enum class Capitalization
    {
        none,
        sentences,
        characters
    };

    QString title;
    QString actionLabel;
    QString message; // empty: no message
    QString hint;    // empty: no placeholder
    QString initial;
    // Sees the trimmed text; the action is allowed only while it holds. Without it every text,
    // the empty one included, is allowed.
    std::function<bool(const QString &)> validate;
    // Runs on the trimmed text when it is submitted, while the prompt stays open and shows itself
    // busy: an empty answer closes the prompt with the text; any other is shown under the field
    // and the prompt stays, with the text as typed, for another try. It must not throw.
    std::function<QCoro::Task<QString>(QString)> check;
    bool danger = false;
    Capitalization capitalization = Capitalization::none;
};

struct ProxyLogin
{
    QString user;
    QString password;
    bool remember = false;
};

// The questions and short messages a view model may put to the user. The app hands in the one
// backed by the window's DialogHost; tests hand in a scripted one and answer without any QML.
class Prompter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // true only when the confirm button was clicked; Cancel and dismissal give false.
    virtual QCoro::Task<bool> confirm(ConfirmOptions options) = 0;
    // The trimmed text, or nothing when the user cancelled or dismissed the prompt.
    virtual QCoro::Task<std::optional<QString>> promptText(PromptOptions options) = 0;
    // The user name and password the proxy proxyHost ("host:port") asks for, and whether to
    // remember them on this computer; nothing when the user cancelled. A prompter that cannot ask
    // answers nothing.
    virtual QCoro::Task<std::optional<ProxyLogin>> askProxyCredentials(QString proxyHost)
    {
        Q_UNUSED(proxyHost);
        co_return std::nullopt;
    }
    // Replaces any toast on screen at once.
    virtual void showToast(const QString &text, bool error = false) = 0;
};

} // namespace norvi
