/*
 * Builds the service, its routers, the fault injector and the HTTP frontend, and wires them
 * together. Requests reach the service through the registered routes, and finished websocket
 * upgrades go to its event hub. Expiry runs both before each dispatched request and once a second
 * from a timer. Nothing is reachable until listen() succeeds.
 */
#include "IdentityServer.h"

#include "FaultInjector.h"
#include "HttpFrontend.h"
#include "IdentityService.h"
#include "RandomSource.h"
#include "Router.h"
#include "Routes.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcServer, "norvi.server", QtInfoMsg)

namespace norvi::server {

IdentityServer::IdentityServer(ServerOptions options, QObject *parent)
    : IdentityServer(std::move(options), RandomSource::system(), parent)
{}

IdentityServer::IdentityServer(ServerOptions options, RandomSource &random, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_service(std::make_unique<IdentityService>(m_options, random))
    , m_api(std::make_unique<Router>())
    , m_faults(std::make_unique<FaultInjector>())
{
    // Has to exist before the frontend is built, which keeps the raw pointer; null means that
    // control is off.
    if (m_options.control)
        m_control = std::make_unique<Router>();
    m_frontend = new HttpFrontend(
        *m_api, m_control.get(), *m_faults,
        {m_options.maxRequestBytes, m_options.requestTimeoutMs, m_options.maxConnectionsPerSource}, this);
    m_frontend->setBeforeRequest([this] { m_service->sweep(); });
    m_frontend->setServiceTime([this] { return m_service->clock().nowMs(); });

    addDeviceRoutes(*m_api, *m_service);
    addAccountRoutes(*m_api, *m_service);
    addSigninRoutes(*m_api, *m_service);
    addRecoveryRoutes(*m_api, *m_service);
    addSecurityRoutes(*m_api, *m_service);
    if (m_control)
        addControlRoutes(*m_control, *m_service, *m_faults, *m_frontend);

    connect(m_frontend, &HttpFrontend::newWebSocketConnection, this, [this] {
        // Takes all waiting sockets, as more than one may be pending when the signal is handled.
        while (m_frontend->hasPendingWebSocketConnections())
            m_service->events().accept(m_frontend->nextPendingWebSocketConnection());
    });

    // Expiries that nobody asks about (an unanswered sign-in request) are still announced.
    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setInterval(1000);
    connect(m_sweepTimer, &QTimer::timeout, this, [this] {
        // An exception must not escape into the Qt event loop; after a failed sweep the timer
        // tries again a second later.
        try {
            m_service->sweep();
        } catch (const std::exception &error) {
            qCWarning(lcServer) << "sweep failed:" << error.what();
        }
    });
}

// Left to QObject, the frontend would be deleted as a child only after the members were gone,
// while it still refers to the routers and the faults.
IdentityServer::~IdentityServer()
{
    // Sockets go before the state they point into.
    delete m_frontend;
    m_frontend = nullptr;
}

bool IdentityServer::listen()
{
    m_port = m_frontend->listenLoopback(m_options.port);
    if (m_port == 0)
        return false;
    // baseUrl() needs m_port, so the default public URL can be set only once the real port is
    // known. The timer starts last and stays off when listening fails.
    m_service->setPublicUrl(m_options.publicUrl.isEmpty() ? baseUrl() : m_options.publicUrl);
    m_sweepTimer->start();
    return true;
}

QString IdentityServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace norvi::server
