#pragma once

#include "SessionSource.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

namespace norvi {

// The data of one signed-in page: loads it, keeps the last data and the last error, and loads
// again when the session's revision moves. Data wins over everything: once a load succeeded, a
// later failure is not shown. Without data a failure shows until Retry or a new revision.
// DataLoaderView draws it (spinner, error with Retry, or the page).
//
// The load is a C++ coroutine (setLoader) or, from QML, a function returning the data or a
// promise of it; a promise rejected with an object that has a code (e.g. {code: "NETWORK"}) is
// shown like a service error with that code.
class DataLoader : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvi::SessionSource *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QJSValue load READ load WRITE setLoad NOTIFY loadChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariant data READ data NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(int seenRevision READ seenRevision NOTIFY stateChanged)

public:
    enum class State
    {
        Loading,
        Ready,
        Failed
    };
    Q_ENUM(State)

    using Loader = std::function<QCoro::Task<QVariant>()>;

    explicit DataLoader(QObject *parent = nullptr);

    SessionSource *session() const { return m_session; }
    void setSession(SessionSource *session);
    QJSValue load() const { return m_jsLoad; }
    void setLoad(const QJSValue &load);
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    template <typename T> void setLoader(std::function<QCoro::Task<T>()> load)
    {
        m_loader = [load = std::move(load)]() -> QCoro::Task<QVariant> {
            co_return QVariant::fromValue(co_await load());
        };
    }

    State state() const;
    QVariant data() const { return m_data; }
    // The last load's failure; kept beside the data when a reload failed (the state stays Ready).
    std::exception_ptr error() const { return m_error; }
    QString errorText() const;
    int seenRevision() const { return m_rev; }

    // The page appears: remember the session's revision, follow the session, load. Done once;
    // QML items start when their component completes.
    void start();
    // Loads now; the result is dropped when this loader is gone by then.
    QCoro::Task<> reload();
    // For QML and fire-and-forget callers.
    Q_INVOKABLE void refresh();
    // Clears the error, so the spinner shows, and loads again.
    Q_INVOKABLE void retry();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void sessionChanged();
    void loadChanged();
    void stateChanged();
    void errorTextChanged();

private:
    QCoro::Task<QVariant> runJsLoad();
    void onSessionChanged();

    QPointer<SessionSource> m_session;
    QMetaObject::Connection m_sessionConnection;
    QJSValue m_jsLoad;
    Loader m_loader;
    bool m_started = false;
    int m_rev = 0;
    QVariant m_data;
    bool m_hasData = false;
    std::exception_ptr m_error;
};

} // namespace norvi
