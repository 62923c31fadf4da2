/*
 * Runs a page's load as a coroutine, from C++ or from a QML function, and turns its outcome into
 * data or a stored exception. start(), refresh(), retry() and a new session revision all end in
 * reload(), which awaits the load and then updates the members and emits the signals. Script
 * failures travel as ScriptError and are unwrapped there, so that errorText() sees the same kind
 * of exception whichever side the load came from.
 */
#include "DataLoader.h"

#include "SessionSource.h"
#include "UiLog.h"
#include "api/ApiException.h"
#include "async/Detached.h"
#include "dialogs/Completion.h"
#include "logic/ErrorText.h"
#include "system/AppSettings.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <stdexcept>

namespace norvi {

namespace {

// Receives the outcome of a JavaScript promise.
class PromiseSettler : public QObject
{
    Q_OBJECT
public:
    Completion<std::pair<bool, QJSValue>> outcome;

    Q_INVOKABLE void resolve(const QJSValue &value) { outcome.complete({true, value}); }
    Q_INVOKABLE void reject(const QJSValue &reason) { outcome.complete({false, reason}); }
};

// Only a string code becomes an ApiException: {code: "NETWORK"} gives one with code NETWORK, an
// empty second argument and 0. A numeric or absent code gives the general runtime_error.
std::exception_ptr scriptFailure(const QJSValue &reason)
{
    const QJSValue code = reason.property(QStringLiteral("code"));
    if (code.isString()) {
        return std::make_exception_ptr(ApiException(code.toString(), QString(), 0));
    }
    return std::make_exception_ptr(std::runtime_error("script load failed"));
}

// Carries an exception that is already built through a throw; reload() stores inner() and not this
// wrapper.
class ScriptError : public std::exception
{
public:
    explicit ScriptError(std::exception_ptr inner)
        : m_inner(std::move(inner))
    {}
    std::exception_ptr inner() const { return m_inner; }
    const char *what() const noexcept override { return "script load failed"; }

private:
    std::exception_ptr m_inner;
};

} // namespace

DataLoader::DataLoader(QObject *parent)
    : QObject(parent)
{
    // A language change retranslates the error shown.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &DataLoader::errorTextChanged);
}

void DataLoader::setSession(SessionSource *session)
{
    if (session == m_session) {
        return;
    }
    disconnect(m_sessionConnection);
    m_session = session;
    // Before start() the session is only stored, and start() makes the connection. Afterwards a
    // new session is followed from its current revision without loading at once; null ends the
    // following.
    if (m_started && session) {
        m_rev = session->revision();
        m_sessionConnection = connect(session, &SessionSource::changed, this, &DataLoader::onSessionChanged);
    }
    Q_EMIT sessionChanged();
}

void DataLoader::setLoad(const QJSValue &load)
{
    m_jsLoad = load;
    Q_EMIT loadChanged();
}

DataLoader::State DataLoader::state() const
{
    // A separate flag marks success because a load may rightly return an invalid QVariant, as
    // PageModel does, so the value itself cannot tell.
    if (m_hasData) {
        return State::Ready;
    }
    return m_error ? State::Failed : State::Loading;
}

QString DataLoader::errorText() const
{
    return m_error ? norvi::errorText(m_error) : QString();
}

void DataLoader::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_session) {
        m_rev = m_session->revision();
        m_sessionConnection =
            connect(m_session, &SessionSource::changed, this, &DataLoader::onSessionChanged);
    }
    refresh();
}

void DataLoader::onSessionChanged()
{
    if (!m_session || m_session->revision() == m_rev) {
        return;
    }
    // Recorded before loading, so one revision starts one load from here: with m_rev at 3, a
    // change to 4 loads, and a further notification still at 4 returns above. The stateChanged
    // that follows also announces seenRevision.
    m_rev = m_session->revision();
    Q_EMIT stateChanged();
    refresh();
}

void DataLoader::refresh()
{
    runDetached(reload(), lcUi, "loading a page");
}

void DataLoader::retry()
{
    if (m_error) {
        m_error = nullptr;
        Q_EMIT stateChanged();
        Q_EMIT errorTextChanged();
    }
    refresh();
}

QCoro::Task<> DataLoader::reload()
{
    // The loader can be destroyed while the load is awaited; the QPointer then turns null, and no
    // member may be touched after that.
    QPointer<DataLoader> self(this);
    std::exception_ptr failure;
    QVariant value;
    try {
        if (m_loader) {
            value = co_await m_loader();
        } else if (m_jsLoad.isCallable()) {
            value = co_await runJsLoad();
        } else {
            qCWarning(lcUi) << "DataLoader has nothing to load";
            co_return;
        }
    } catch (const ScriptError &e) {
        failure = e.inner();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return; // the page is gone: its result has nobody to show it to
    }
    if (failure) {
        // m_data and m_hasData stay as they are, so a failed reload leaves the earlier data in
        // place and the state Ready.
        m_error = failure;
    } else {
        m_data = value;
        m_hasData = true;
        m_error = nullptr;
    }
    Q_EMIT stateChanged();
    Q_EMIT errorTextChanged();
}

QCoro::Task<QVariant> DataLoader::runJsLoad()
{
    QJSEngine *engine = qjsEngine(this);
    QJSValue result = QJSValue(m_jsLoad).call();
    if (result.isError()) {
        throw ScriptError(scriptFailure(result));
    }
    const QJSValue then = result.property(QStringLiteral("then"));
    // Anything without a callable then counts as the data itself, so a plain function needs no
    // promise.
    if (!then.isCallable()) {
        co_return result.toVariant();
    }
    if (!engine) {
        throw ScriptError(std::make_exception_ptr(std::runtime_error("no script engine")));
    }
    auto *settler = new PromiseSettler;
    // The settler has no parent, and a parentless object wrapped for script could otherwise be
    // garbage-collected while the promise is pending. C++ keeps it until the deleteLater() below.
    QQmlEngine::setObjectOwnership(settler, QQmlEngine::CppOwnership);
    const auto outcome = settler->outcome;
    // Builds two script functions around the settler: index 0 forwards to resolve and index 1 to
    // reject, matching the argument order of then.
    const QJSValue bind = engine->evaluate(QStringLiteral(
        "(function (s) { return [function (v) { s.resolve(v) }, function (e) { s.reject(e) }] })"));
    const QJSValue handlers = QJSValue(bind).call({engine->newQObject(settler)});
    QJSValue(then).callWithInstance(result, {handlers.property(0), handlers.property(1)});
    const auto [ok, payload] = co_await outcome;
    settler->deleteLater();
    if (!ok) {
        throw ScriptError(scriptFailure(payload));
    }
    co_return payload.toVariant();
}

} // namespace norvi

#include "DataLoader.moc"
