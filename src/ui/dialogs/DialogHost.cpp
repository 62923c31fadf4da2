/*
 * Stacks dialogs and times the toast over a window's content, and turns each dialog's outcome into
 * the answer of a coroutine. A question builds a DialogRequest, push() puts it on the stack and
 * announces it, and the coroutine waits on the request's completion; the request itself leaves the
 * stack later, when it emits released(). A registry shared by the hosts maps a window to its
 * hosts, which is how of() finds one from any object shown there. None of this state is locked, so
 * it belongs to the GUI thread.
 */
#include "DialogHost.h"

#include "UiLog.h"
#include "l10n/Tr.h"
#include "time/Clock.h"

#include <QHash>
#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>

namespace norvi {

using namespace std::chrono_literals;

namespace {

// The hosts of each window, latest last: the latest one that still exists serves the window.
QHash<const QQuickWindow *, QList<QPointer<DialogHost>>> &hostsByWindow()
{
    static QHash<const QQuickWindow *, QList<QPointer<DialogHost>>> hosts;
    return hosts;
}

// Walks back from the newest host past pointers that have gone null. With A and then B registered
// for one window, B serves it, and A takes over again once B unregisters.
DialogHost *hostOfWindow(const QQuickWindow *window)
{
    const auto it = hostsByWindow().constFind(window);
    if (it == hostsByWindow().constEnd()) {
        return nullptr;
    }
    for (auto host = it->crbegin(); host != it->crend(); ++host) {
        if (*host) {
            return *host;
        }
    }
    return nullptr;
}

// Does nothing for a window without an entry, which covers the null key of a host that was never
// in a window.
void unregisterHost(const QQuickWindow *window, const DialogHost *host)
{
    auto it = hostsByWindow().find(window);
    if (it == hostsByWindow().end()) {
        return;
    }
    // The comparison with host is needed: when ~DialogHost calls this, the QPointer still points
    // to the host, because ~QObject is what clears it.
    it->removeIf([host](const QPointer<DialogHost> &h) { return !h || h == host; });
    if (it->isEmpty()) {
        hostsByWindow().erase(it);
    }
}

// The prompter of a host; it outlives nothing: once the host is gone every question is answered
// as if the user had closed it.
class HostPrompter final : public Prompter
{
public:
    explicit HostPrompter(DialogHost *host)
        : Prompter(host)
        , m_host(host)
    {}

    // Nothing of this object is touched after the wait, so the prompter may be destroyed while the
    // question is open. The options are taken by value and live in the coroutine's frame.
    QCoro::Task<bool> confirm(ConfirmOptions options) override
    {
        if (!m_host) {
            co_return false;
        }
        co_return co_await m_host->confirm(std::move(options));
    }

    QCoro::Task<std::optional<QString>> promptText(PromptOptions options) override
    {
        if (!m_host) {
            co_return std::nullopt;
        }
        co_return co_await m_host->promptText(std::move(options));
    }

    QCoro::Task<std::optional<ProxyLogin>> askProxyCredentials(QString proxyHost) override
    {
        if (!m_host) {
            co_return std::nullopt;
        }
        co_return co_await m_host->askProxyCredentials(std::move(proxyHost));
    }

    void showToast(const QString &text, bool error) override
    {
        if (m_host) {
            m_host->showToast(text, error);
        }
    }

private:
    QPointer<DialogHost> m_host;
};

// These names are the ones openPrompt() accepts from QML, so both must change together.
QString capitalizationName(PromptOptions::Capitalization capitalization)
{
    switch (capitalization) {
    case PromptOptions::Capitalization::none:
        return QStringLiteral("none");
    case PromptOptions::Capitalization::sentences:
        return QStringLiteral("sentences");
    case PromptOptions::Capitalization::characters:
        return QStringLiteral("characters");
    }
    return QStringLiteral("none");
}

} // namespace

DialogHost::DialogHost(QQuickItem *parent)
    : QQuickItem(parent)
    , m_prompter(new HostPrompter(this))
{
    // Creates the toast timer, which showToast() and hideToast() use without a null check.
    setClock(&Clock::system());
    // Made with a parent already in a window, the scene change happened before this class was
    // constructed and its itemChange() could not see it.
    registerWindow(window());
}

DialogHost::~DialogHost()
{
    // Leaves the registry first, so of() cannot hand out a host that is being torn down.
    unregisterHost(m_window, this);
    // The views go first, so none of their bindings sees its request deleted under it; deleting
    // the requests then answers everyone still waiting with "nothing".
    qDeleteAll(childItems());
    // The list is emptied before the deletions, so a handler of closingChanged that reads
    // dialogs() meets no half-deleted request.
    qDeleteAll(std::exchange(m_dialogs, {}));
}

// The nearest item or window up the parent chain decides. An item outside any window gives
// nullptr, since no host is registered under a null window.
DialogHost *DialogHost::of(const QObject *context)
{
    for (const QObject *o = context; o; o = o->parent()) {
        if (const auto *window = qobject_cast<const QQuickWindow *>(o)) {
            return hostOfWindow(window);
        }
        if (const auto *item = qobject_cast<const QQuickItem *>(o)) {
            return hostOfWindow(item->window());
        }
    }
    return nullptr;
}

void DialogHost::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        registerWindow(data.window);
    }
}

// Must unregister under the old key before m_window is overwritten. A host that moves to another
// window is appended last there and so becomes the one that serves it; leaving a scene passes null
// and only unregisters.
void DialogHost::registerWindow(QQuickWindow *window)
{
    if (window == m_window) {
        return;
    }
    unregisterHost(m_window, this);
    m_window = window;
    if (window) {
        hostsByWindow()[window].append(this);
    }
}

QList<QObject *> DialogHost::dialogs() const
{
    QList<QObject *> list;
    list.reserve(m_dialogs.size());
    for (DialogRequest *request : m_dialogs) {
        list.append(request);
    }
    return list;
}

void DialogHost::setBackdrop(QQuickItem *backdrop)
{
    if (backdrop == m_backdrop) {
        return;
    }
    m_backdrop = backdrop;
    Q_EMIT backdropChanged();
}

// Deleting the old timer also drops its pending timeout, so the clock is best set while no toast
// is on screen. The clock must not be null.
void DialogHost::setClock(Clock *clock)
{
    m_clock = clock;
    delete m_toastTimer;
    m_toastTimer = clock->createTimer(this);
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &ClockTimer::timeout, this, &DialogHost::hideToast);
}

DialogRequest *DialogHost::push(DialogRequest *request)
{
    // Objects returned from invokable methods to JavaScript may otherwise pass to the engine's
    // ownership; the host is the one that deletes requests.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    m_dialogs.append(request);
    // A repeated released() finds the request already removed and does nothing. Deletion is
    // deferred because the signal comes from inside the request's own release().
    connect(request, &DialogRequest::released, this, [this, request] {
        if (m_dialogs.removeOne(request)) {
            Q_EMIT dialogsChanged();
            request->deleteLater();
        }
    });
    // The list changes before dialogOpened, so its handlers already find the request in dialogs().
    // If one of them releases it at once, the returned pointer still holds until the event loop
    // runs.
    Q_EMIT dialogsChanged();
    Q_EMIT dialogOpened(request);
    return request;
}

DialogRequest *DialogHost::openDialog(QQmlComponent *content, qreal width)
{
    auto *request = new DialogRequest(DialogRequest::Kind::Custom, width, this);
    // The content and texts are CONSTANT properties without a change signal, so they are set
    // before push() shows the request to the view.
    request->setContent(content);
    return push(request);
}

DialogRequest *DialogHost::openConfirm(const QString &title, const QString &message,
                                       const QString &confirmLabel, bool danger)
{
    auto *request = new DialogRequest(DialogRequest::Kind::Confirm, 560, this);
    DialogRequest::Texts texts;
    texts.title = title;
    texts.message = message;
    texts.actionLabel = confirmLabel;
    texts.danger = danger;
    request->setTexts(texts);
    return push(request);
}

// Returns the request unpushed, so that openPrompt() can still add a JavaScript validator before
// the view sees it.
DialogRequest *DialogHost::makePrompt(const PromptOptions &options)
{
    auto *request = new DialogRequest(DialogRequest::Kind::Prompt, 440, this);
    DialogRequest::Texts texts;
    texts.title = options.title;
    texts.message = options.message;
    texts.actionLabel = options.actionLabel;
    texts.hint = options.hint;
    texts.initial = options.initial;
    texts.danger = options.danger;
    texts.capitalization = capitalizationName(options.capitalization);
    request->setTexts(texts);
    request->setValidator(options.validate);
    request->setChecker(options.check);
    return request;
}

DialogRequest *DialogHost::openPrompt(const QJSValue &options)
{
    PromptOptions prompt;
    prompt.title = options.property(QStringLiteral("title")).toString();
    prompt.actionLabel = options.property(QStringLiteral("actionLabel")).toString();
    // Optional texts go through this helper because toString() on a missing property yields the
    // word "undefined" instead of an empty string.
    const auto text = [&](const QString &name) {
        const QJSValue value = options.property(name);
        return value.isUndefined() || value.isNull() ? QString() : value.toString();
    };
    prompt.message = text(QStringLiteral("message"));
    prompt.hint = text(QStringLiteral("hint"));
    prompt.initial = text(QStringLiteral("initial"));
    prompt.danger = options.property(QStringLiteral("danger")).toBool();
    const QString capitalization = text(QStringLiteral("capitalization"));
    // An absent or unknown name leaves the default, none.
    if (capitalization == QLatin1String("sentences")) {
        prompt.capitalization = PromptOptions::Capitalization::sentences;
    } else if (capitalization == QLatin1String("characters")) {
        prompt.capitalization = PromptOptions::Capitalization::characters;
    }
    DialogRequest *request = makePrompt(prompt);
    const QJSValue validate = options.property(QStringLiteral("validate"));
    if (validate.isCallable()) {
        request->setJsValidator(validate);
    }
    return push(request);
}

// A closing dialog stays on the stack until it is released, so it is skipped: with A open below a
// closing B, a click dismisses A. The loop ends right after dismiss(), whose handlers may change
// the list under the iterator.
void DialogHost::dismissTop()
{
    for (auto it = m_dialogs.crbegin(); it != m_dialogs.crend(); ++it) {
        if (!(*it)->closing()) {
            (*it)->dismiss();
            return;
        }
    }
}

void DialogHost::showToast(const QString &text, bool error)
{
    m_toastText = text;
    m_toastError = error;
    m_toastShown = true;
    // The serial changes even when the same text is shown twice, so the view can tell a new toast
    // from the old one.
    ++m_toastSerial;
    // Restarts the full time: a toast that replaces another after 2 s still gets its own 3 s.
    m_toastTimer->stop();
    m_toastTimer->start(error ? 6s : 3s);
    Q_EMIT toastChanged();
}

void DialogHost::hideToast()
{
    m_toastTimer->stop();
    if (!m_toastShown) {
        return;
    }
    m_toastShown = false;
    Q_EMIT toastChanged();
}

QCoro::Task<std::optional<QVariant>> DialogHost::showDialog(QQmlComponent *content, qreal width)
{
    // The copy shares the completion's state, so the answer can be read even after the request and
    // the host are deleted.
    const auto completion = openDialog(content, width)->completion();
    co_return co_await completion;
}

QCoro::Task<bool> DialogHost::confirm(ConfirmOptions options)
{
    const auto completion =
        openConfirm(options.title, options.message, options.confirmLabel, options.danger)->completion();
    const std::optional<QVariant> result = co_await completion;
    // Dismissal and a false value both read as "no".
    co_return result.has_value() && result->toBool();
}

QCoro::Task<std::optional<QString>> DialogHost::promptText(PromptOptions options)
{
    const auto completion = push(makePrompt(options))->completion();
    const std::optional<QVariant> result = co_await completion;
    // Nothing means cancelled; a submitted empty text comes back as an empty string instead.
    if (!result) {
        co_return std::nullopt;
    }
    co_return result->toString();
}

QCoro::Task<std::optional<ProxyLogin>> DialogHost::askProxyCredentials(QString proxyHost)
{
    auto *request = new DialogRequest(DialogRequest::Kind::Login, 440, this);
    DialogRequest::Texts texts;
    texts.title = norvi::tr("Вход на прокси-сервер", "Sign in to the proxy");
    texts.message = norvi::tr("Прокси-сервер %1 просит имя пользователя и пароль.",
                              "The proxy %1 asks for a user name and password.")
                        .arg(proxyHost);
    texts.actionLabel = norvi::tr("Войти", "Sign in");
    request->setTexts(texts);
    const auto completion = push(request)->completion();
    const std::optional<QVariant> result = co_await completion;
    if (!result) {
        co_return std::nullopt;
    }
    const QVariantMap value = result->toMap();
    // The keys must match the map that submitLogin() builds.
    ProxyLogin login{value.value(QStringLiteral("user")).toString(),
                     value.value(QStringLiteral("password")).toString(),
                     value.value(QStringLiteral("remember")).toBool()};
    // close() takes any value, and one that is not a map gives an empty user here, which counts as
    // cancelled.
    if (login.user.isEmpty()) {
        co_return std::nullopt;
    }
    co_return login;
}

} // namespace norvi
